#pragma once

#include <QWebEnginePage>

namespace vqx {

class BrowserEnvironment;

// A page of the internal browser or of a pop-up window. Its script dialogs appear only while
// "Msgs" is ticked (otherwise the page runs on as if they had been dismissed), its console
// output goes nowhere (a page may print what was typed into it), and every window it opens
// becomes a new pop-up window.
class BrowserPage final : public QWebEnginePage {
    Q_OBJECT
public:
    BrowserPage(BrowserEnvironment& env, QObject* parent);

Q_SIGNALS:
    // A script dialog was not shown because "Msgs" is off.
    void dialogSuppressed();

protected:
    QWebEnginePage* createWindow(WebWindowType type) override;
    void javaScriptAlert(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptConfirm(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptPrompt(const QUrl& securityOrigin, const QString& msg,
                          const QString& defaultValue, QString* result) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int,
                                  const QString&) override {}

private:
    bool silent();

    BrowserEnvironment& env_;
};

} // namespace vqx
