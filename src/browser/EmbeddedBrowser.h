#pragma once

#include "browser/BrowserOptions.h"
#include "logon/LocalBrowser.h"

#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace vqx {

// What the main window hears from its internal browser.
struct BrowserEvents {
    std::function<void(bool ok)> pageLoadFinished;
    std::function<void(const QString& text)> addressChanged; // what the address box shows
    std::function<void(int percent)> progressChanged;        // below 1: no download
    std::function<void(const QString& text)> statusTextChanged;
    std::function<void(bool enabled)> backEnabledChanged;
    std::function<void(bool enabled)> forwardEnabledChanged;
    std::function<void()> navigateError; // host not found or no connection
    std::function<void()> windowClosing; // the page's script asked to close the window
};

// The internal browser as the main window drives it. Its implementation (Qt WebEngine) sits in
// a module of its own that the program loads the first time a page is wanted, so the engine's
// libraries cost nothing at start-up. This header must stay free of WebEngine types.
class EmbeddedBrowser : public LocalBrowser {
public:
    // The main window's view switch, which the browser does not own.
    virtual void setViewSwitch(std::function<bool()> shown, std::function<void(bool)> show) = 0;
    virtual void setEvents(BrowserEvents events) = 0;
    // True once the engine, its view and its page exist.
    virtual bool created() const = 0;
    virtual void loadBlankPage() = 0;
    // Starts the web engine ahead of the first page: its profile and a page process on the
    // blank page, without a view (a view added to the main window makes the window system
    // window anew, which must wait until the user asks for a page).
    virtual void warmUp() = 0;
    virtual void goBack() = 0;
    virtual void goForward() = 0;
    virtual void reload() = 0;
    // Text size 0 (smallest) to 4 (largest); 2 is the page's own size.
    virtual void setTextSize(int level) = 0;
    virtual void closePopups() = 0;
};

// Makes the internal browser in `container`; empty with `error` set when it cannot.
using EmbeddedBrowserFactory = std::function<std::unique_ptr<EmbeddedBrowser>(
    BrowserOptions options, QWidget* container, QString& error)>;

// The module's entry point and the version of this interface it was built against; the loader
// refuses a module of another version.
inline constexpr int kEmbeddedBrowserAbi = 2;
inline constexpr const char* kEmbeddedBrowserEntry = "vqx_make_embedded_browser";
using EmbeddedBrowserEntry = EmbeddedBrowser* (*)(int abi, BrowserOptions* options,
                                                  QWidget* container);

} // namespace vqx
