#pragma once

#include "browser/EmbeddedBrowser.h"

namespace vqx {

// The file of the internal browser's module beside the program.
inline constexpr const char* kBrowserModuleFile = "vellumark-qx-browser.so";

// Loads the module from `dir` (once per process; it stays loaded) and makes a browser with it.
// Empty with `error` set when the module is missing, cannot be loaded or is of another version.
std::unique_ptr<EmbeddedBrowser> loadBrowserModule(const QString& dir, BrowserOptions options,
                                                   QWidget* container, QString& error);

// How the main window makes its internal browser. By default the module beside the program;
// programs that link the browser in (the tests) set their own.
const EmbeddedBrowserFactory& embeddedBrowserFactory();
void setEmbeddedBrowserFactory(EmbeddedBrowserFactory factory);

} // namespace vqx
