#pragma once

#include <QString>

namespace vqx {

class PageDocument;

// The main window's internal browser as navigate-and-enter uses it. The real one is a Qt
// WebEngine view, created the first time it is needed; tests use a fake.
class LocalBrowser {
public:
    virtual ~LocalBrowser() = default;

    // Starts loading the address; returns at once.
    virtual void navigate(const QString& url) = 0;
    // A load asked for by navigate() has not finished yet: the page shown is still the one
    // before (even when it shows the same address, as before a reload).
    virtual bool loadPending() const { return false; }
    // The document of the page shown now (owned by the browser; valid until the next call
    // that changes the page or until the browser goes).
    virtual PageDocument* document() = 0;
    // Switches the main window between its list view and its browser view.
    virtual bool browserViewShown() const = 0;
    virtual void showBrowserView(bool shown) = 0;
};

} // namespace vqx
