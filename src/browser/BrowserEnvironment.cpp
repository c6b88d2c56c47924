#include "browser/BrowserEnvironment.h"

#include "browser/OfflineInterceptor.h"
#include "browser/PopWindow.h"

#include <QWebEngineProfile>
#include <QWebEngineSettings>

namespace vqx {

BrowserEnvironment::BrowserEnvironment(BrowserOptions options, QObject* parent)
    : QObject(parent), options_(std::move(options)) {}

BrowserEnvironment::~BrowserEnvironment() {
    // Deleted at once, without their closing wait: nothing may run the event loop while the
    // main window is going away.
    for (const QPointer<PopWindow>& w : std::as_const(popups_))
        delete w.data();
}

QWebEngineProfile* BrowserEnvironment::profile() {
    if (profile_)
        return profile_;
    // Off the record: cookies and cache of signed-in pages stay in memory and go with the
    // program, never into files beside the store.
    profile_ = new QWebEngineProfile(this);
    profile_->setUrlRequestInterceptor(new OfflineInterceptor(options_.offline, profile_));
    QWebEngineSettings* s = profile_->settings();
    // Pages open their windows; whether a window stays is the "Pops" switch's business.
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
    s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    // A local page must not read other local files (the program's own pages need none).
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    return profile_;
}

QWebEnginePage* BrowserEnvironment::openPopup() {
    auto* w = new PopWindow(*this);
    popups_.removeAll(nullptr);
    popups_.append(w);
    w->show();
    w->raise();
    w->activateWindow();
    Q_EMIT popupOpened(w);
    return w->page();
}

void BrowserEnvironment::closePopups() {
    for (const QPointer<PopWindow>& w : std::as_const(popups_))
        if (w)
            w->close();
}

QList<PopWindow*> BrowserEnvironment::popups() const {
    QList<PopWindow*> out;
    for (const QPointer<PopWindow>& w : popups_)
        if (w)
            out.append(w.data());
    return out;
}

} // namespace vqx
