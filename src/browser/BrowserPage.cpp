/*
 * Every script dialog of a page goes through silent(), which reads the "Msgs" switch when the
 * dialog arrives, and every new window a page opens becomes a pop-up of the shared environment.
 */
#include "browser/BrowserPage.h"

#include "browser/BrowserEnvironment.h"

namespace vqx {

BrowserPage::BrowserPage(BrowserEnvironment& env, QObject* parent)
    : QWebEnginePage(env.profile(), parent), env_(env) {}

// True when the dialog is to be dropped; each dropped dialog emits dialogSuppressed once.
bool BrowserPage::silent() {
    if (env_.options().allowMessages())
        return false;
    Q_EMIT dialogSuppressed();
    return true;
}

QWebEnginePage* BrowserPage::createWindow(WebWindowType) {
    return env_.openPopup();
}

void BrowserPage::javaScriptAlert(const QUrl& securityOrigin, const QString& msg) {
    if (!silent())
        QWebEnginePage::javaScriptAlert(securityOrigin, msg);
}

bool BrowserPage::javaScriptConfirm(const QUrl& securityOrigin, const QString& msg) {
    // A dropped confirm or prompt answers false, as if the user had cancelled it.
    return silent() ? false : QWebEnginePage::javaScriptConfirm(securityOrigin, msg);
}

bool BrowserPage::javaScriptPrompt(const QUrl& securityOrigin, const QString& msg,
                                   const QString& defaultValue, QString* result) {
    return silent() ? false
                    : QWebEnginePage::javaScriptPrompt(securityOrigin, msg, defaultValue, result);
}

} // namespace vqx
