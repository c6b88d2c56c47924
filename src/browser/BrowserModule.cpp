// The entry point of the internal browser's module (vellumark-qx-browser.so), which the program
// loads the first time a page is wanted.

#include "browser/EmbeddedBrowser.h"
#include "browser/InternalBrowser.h"

extern "C" __attribute__((visibility("default"))) vqx::EmbeddedBrowser*
vqx_make_embedded_browser(int abi, vqx::BrowserOptions* options, QWidget* container) {
    if (abi != vqx::kEmbeddedBrowserAbi || !options)
        return nullptr;
    // The caller owns the browser (through its virtual destructor).
    return std::make_unique<vqx::InternalBrowser>(std::move(*options), container).release();
}
