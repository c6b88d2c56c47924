#pragma once

#include "browser/BrowserOptions.h"
#include "browser/EmbeddedBrowser.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QUrl;
class QWebEnginePage;
class QWebEngineView;

namespace vqx {

class BrowserEnvironment;
class BrowserPage;
class WebPageDocument;

// The main window's internal browser: a web view placed in `container`, its page, and the
// pop-up windows its pages open. Nothing of the web engine exists until the first call that
// needs a page (navigate, document, ensureCreated), so the program starts without it.
class InternalBrowser final : public QObject, public EmbeddedBrowser {
    Q_OBJECT
public:
    InternalBrowser(BrowserOptions options, QWidget* container, QObject* parent = nullptr);
    ~InternalBrowser() override;

    // LocalBrowser. navigate() takes an address as typed; "vellumark:blank" is the blank page.
    void navigate(const QString& url) override;
    bool loadPending() const override { return loadPending_; }
    PageDocument* document() override;
    bool browserViewShown() const override;
    void showBrowserView(bool shown) override;

    // EmbeddedBrowser.
    void setViewSwitch(std::function<bool()> shown, std::function<void(bool)> show) override;
    // Connects the signals below to the callbacks that are set.
    void setEvents(BrowserEvents events) override;
    bool created() const override { return view_ != nullptr; }
    void loadBlankPage() override;
    void warmUp() override;
    void goBack() override;
    void goForward() override;
    void reload() override;
    void setTextSize(int level) override;
    void closePopups() override;

    void ensureCreated();
    void load(const QUrl& url);
    int textSize() const { return textSize_; }
    // The page that started the engine ahead (warmUp), until the view's first page has loaded.
    bool warmedUp() const { return warm_ != nullptr; }

    BrowserEnvironment& environment() { return *env_; }
    QWebEngineView* view() const { return view_; }
    BrowserPage* page() const { return page_; }

Q_SIGNALS:
    void pageLoadFinished(bool ok);
    void addressChanged(const QString& text); // what the address box shows
    void progressChanged(int percent);        // below 1: no download in progress
    void statusTextChanged(const QString& text);
    void backEnabledChanged(bool enabled);
    void forwardEnabledChanged(bool enabled);
    // A page could not be reached: its host was not found or no connection was made.
    void navigateError();
    // The page's script asked to close the window. The browser never closes itself; the
    // main window asks the user.
    void windowClosing();

private:
    std::unique_ptr<BrowserEnvironment> env_;
    QPointer<QWidget> container_;
    QWebEngineView* view_ = nullptr; // child of container_
    BrowserPage* page_ = nullptr;    // child of view_
    QWebEnginePage* warm_ = nullptr; // child of this; see warmUp()
    bool loadPending_ = false;       // navigate() asked for a load that has not finished
    std::unique_ptr<WebPageDocument> document_;
    std::function<bool()> viewShown_;
    std::function<void(bool)> showView_;
    int textSize_ = 2;
};

} // namespace vqx
