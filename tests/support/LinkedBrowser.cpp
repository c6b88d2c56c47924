// Test programs link the internal browser in (they reach into its page and view) instead of
// loading the module: this makes the main window use the linked one.

#include "browser/InternalBrowser.h"
#include "ui/main/BrowserModule.h"

namespace {
const bool registered = [] {
    vqx::setEmbeddedBrowserFactory([](vqx::BrowserOptions options, QWidget* container, QString&) {
        return std::unique_ptr<vqx::EmbeddedBrowser>(
            std::make_unique<vqx::InternalBrowser>(std::move(options), container));
    });
    return true;
}();
} // namespace
