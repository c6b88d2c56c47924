#pragma once

#include "logon/LocalBrowser.h"

#include <functional>

namespace vqx {

// The internal browser as navigate-and-enter sees it from the main window: pages come from the
// real browser (made the first time a navigation needs it), while the switch between the list
// view and the browser view stays the main window's own, which keeps ListShown.
class MainWindowBrowser final : public LocalBrowser {
public:
    struct Hooks {
        std::function<LocalBrowser*(bool create)> browser; // the real one; null while none
        std::function<bool()> browserViewShown;
        std::function<void(bool)> showBrowserView;
    };
    explicit MainWindowBrowser(Hooks hooks) : hooks_(std::move(hooks)) {}

    void navigate(const QString& url) override {
        if (LocalBrowser* b = hooks_.browser(true))
            b->navigate(url);
    }
    bool loadPending() const override {
        LocalBrowser* b = hooks_.browser(false);
        return b && b->loadPending();
    }
    PageDocument* document() override {
        LocalBrowser* b = hooks_.browser(false);
        return b ? b->document() : nullptr;
    }
    bool browserViewShown() const override { return hooks_.browserViewShown(); }
    void showBrowserView(bool shown) override { hooks_.showBrowserView(shown); }

private:
    Hooks hooks_;
};

} // namespace vqx
