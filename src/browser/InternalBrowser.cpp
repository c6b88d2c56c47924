/*
 * Builds the web view and its page lazily through ensureCreated and turns the page's signals into
 * the browser's own, which setEvents forwards to the main window's callbacks. The text size is
 * kept, so a page made later starts at it. warmUp may make a bare page on the profile beforehand,
 * and the view's first finished load deletes it. The environment owns the profile, so the
 * destructor removes the document, the view and the warm page first.
 */
#include "browser/InternalBrowser.h"

#include "browser/AddressText.h"
#include "browser/BrowserEnvironment.h"
#include "browser/BrowserPage.h"
#include "browser/WebPageDocument.h"

#include <QAction>
#include <QVBoxLayout>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <array>

namespace vqx {

namespace {
// Largest to smallest, as the text-size menu lists them.
constexpr std::array<double, 5> kZoomByTextSize{0.7, 0.85, 1.0, 1.25, 1.5};
} // namespace

InternalBrowser::InternalBrowser(BrowserOptions options, QWidget* container, QObject* parent)
    : QObject(parent), env_(std::make_unique<BrowserEnvironment>(std::move(options))),
      container_(container) {}

InternalBrowser::~InternalBrowser() {
    // The document refers to page_, so it goes before the view that owns the page is deleted.
    document_.reset();
    // The view and its page go before the profile that the environment owns.
    if (view_)
        delete view_;
    // warm_ is already null once the view's first page has loaded, and deleting null does nothing.
    delete warm_;
}

void InternalBrowser::warmUp() {
    // Repeated calls, or a call after the view exists, make no second page.
    if (view_ || warm_)
        return;
    warm_ = new QWebEnginePage(env_->profile(), this);
    warm_->load(QUrl::fromLocalFile(env_->options().blankPagePath));
}

void InternalBrowser::setViewSwitch(std::function<bool()> shown, std::function<void(bool)> show) {
    viewShown_ = std::move(shown);
    showView_ = std::move(show);
}

void InternalBrowser::setEvents(BrowserEvents events) {
    // Each callback that is set hears its signal for as long as this browser lives.
    auto relay = [this](auto signal, auto callback) {
        // An unset callback stays unconnected; with this as the context, each connection ends when
        // the browser is destroyed.
        if (callback)
            connect(this, signal, this, std::move(callback));
    };
    relay(&InternalBrowser::pageLoadFinished, std::move(events.pageLoadFinished));
    relay(&InternalBrowser::addressChanged, std::move(events.addressChanged));
    relay(&InternalBrowser::progressChanged, std::move(events.progressChanged));
    relay(&InternalBrowser::statusTextChanged, std::move(events.statusTextChanged));
    relay(&InternalBrowser::backEnabledChanged, std::move(events.backEnabledChanged));
    relay(&InternalBrowser::forwardEnabledChanged, std::move(events.forwardEnabledChanged));
    relay(&InternalBrowser::navigateError, std::move(events.navigateError));
    relay(&InternalBrowser::windowClosing, std::move(events.windowClosing));
}

bool InternalBrowser::browserViewShown() const {
    return viewShown_ && viewShown_();
}

void InternalBrowser::showBrowserView(bool shown) {
    if (showView_)
        showView_(shown);
}

void InternalBrowser::ensureCreated() {
    // Also returns without making anything when the container is gone (the QPointer reads null),
    // so page_ stays null and callers check it.
    if (view_ || !container_)
        return;
    // A layout the container already has is reused; otherwise a vertical layout without margins
    // lets the view fill the container.
    if (!container_->layout()) {
        auto* layout = new QVBoxLayout(container_);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    view_ = new QWebEngineView(container_);
    view_->setObjectName(QStringLiteral("WebEngineView"));
    page_ = new BrowserPage(*env_, view_);
    view_->setPage(page_);
    container_->layout()->addWidget(view_);
    document_ = std::make_unique<WebPageDocument>(page_);
    // textSize_ may have been set before the view existed; level 2, for example, gives zoom 1.0,
    // the page's own size.
    page_->setZoomFactor(kZoomByTextSize[size_t(textSize_)]);

    connect(page_, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        // The engine's own page has served its turn once the view's first page is in.
        if (warm_) {
            warm_->deleteLater();
            warm_ = nullptr;
        }
        // Any finished load clears the flag, not only one that navigate() started; progress 0
        // means no download.
        loadPending_ = false;
        Q_EMIT progressChanged(0);
        Q_EMIT pageLoadFinished(ok);
    });
    connect(page_, &QWebEnginePage::loadStarted, this, [this] { Q_EMIT progressChanged(1); });
    // Progress 0 is not passed on, because below 1 means no download, and loadStarted has already
    // sent 1.
    connect(page_, &QWebEnginePage::loadProgress, this, [this](int p) {
        if (p > 0)
            Q_EMIT progressChanged(p);
    });
    connect(page_, &QWebEnginePage::urlChanged, this, [this](const QUrl& url) {
        Q_EMIT addressChanged(addressBoxText(url, env_->options().blankPagePath));
    });
    connect(page_, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& i) {
        // Only DNS and connection failures count as a navigate error; a failure in any other error
        // domain emits nothing here.
        if (i.status() == QWebEngineLoadingInfo::LoadFailedStatus &&
            (i.errorDomain() == QWebEngineLoadingInfo::DnsErrorDomain ||
             i.errorDomain() == QWebEngineLoadingInfo::ConnectionErrorDomain))
            Q_EMIT navigateError();
    });
    connect(page_, &QWebEnginePage::linkHovered, this, &InternalBrowser::statusTextChanged);
    QAction* back = page_->action(QWebEnginePage::Back);
    QAction* forward = page_->action(QWebEnginePage::Forward);
    // The enabled state is read from the action each time it signals a change.
    connect(back, &QAction::changed, this,
            [this, back] { Q_EMIT backEnabledChanged(back->isEnabled()); });
    connect(forward, &QAction::changed, this,
            [this, forward] { Q_EMIT forwardEnabledChanged(forward->isEnabled()); });
    // Delivered outside the engine's own call, which must not wait on the question asked.
    connect(page_, &QWebEnginePage::windowCloseRequested, this, &InternalBrowser::windowClosing,
            Qt::QueuedConnection);
    view_->show();
}

void InternalBrowser::navigate(const QString& url) {
    const QUrl address = addressFromBox(url, env_->options().blankPagePath);
    // A javascript: address comes back empty and an unreadable one fails isValid; neither loads or
    // sets loadPending_.
    if (address.isValid() && !address.isEmpty()) {
        loadPending_ = true;
        load(address);
    }
}

void InternalBrowser::load(const QUrl& url) {
    // The view is made on first use; if the container is gone, page_ stays null and the load is
    // dropped.
    ensureCreated();
    if (page_)
        page_->load(url);
}

void InternalBrowser::loadBlankPage() {
    load(QUrl::fromLocalFile(env_->options().blankPagePath));
}

PageDocument* InternalBrowser::document() {
    // Null when no view could be made because the container is gone.
    ensureCreated();
    return document_.get();
}

void InternalBrowser::goBack() {
    // Before the view exists, this and the other history actions do nothing.
    if (page_)
        page_->triggerAction(QWebEnginePage::Back);
}

void InternalBrowser::goForward() {
    if (page_)
        page_->triggerAction(QWebEnginePage::Forward);
}

void InternalBrowser::reload() {
    if (page_)
        page_->triggerAction(QWebEnginePage::Reload);
}

void InternalBrowser::setTextSize(int level) {
    // Levels outside 0 to 4 are ignored and the current level is kept.
    if (level < 0 || level >= int(kZoomByTextSize.size()))
        return;
    textSize_ = level;
    // Without a page yet, ensureCreated applies the stored level when it makes one.
    if (page_)
        page_->setZoomFactor(kZoomByTextSize[size_t(level)]);
}

void InternalBrowser::closePopups() {
    env_->closePopups();
}

} // namespace vqx
