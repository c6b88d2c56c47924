#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace vqx {

class PageDocument;

// One open browser window of another program, as the shell's collection reports it. Every
// call may fail (the window is closing or does not answer): a failure is nothing, and such a
// window simply does not match.
class ShellBrowserWindow {
public:
    virtual ~ShellBrowserWindow() = default;

    virtual PageDocument* document() = 0;
    virtual std::optional<QString> fullProgramPath() = 0;
    virtual std::optional<quint64> windowHandle() = 0;
    virtual std::optional<QString> locationName() = 0; // the page's title
    virtual std::optional<QString> locationUrl() = 0;
    // The browser's own id of the tab ("" when the shell has none).
    virtual QString tabId() const { return {}; }
};

// The collection of open remote browser windows (browsers the program started and drives).
// The windows are owned by the shell and valid until the next call of windows().
class BrowserShell {
public:
    virtual ~BrowserShell() = default;
    virtual std::vector<ShellBrowserWindow*> windows() = 0;
};

} // namespace vqx
