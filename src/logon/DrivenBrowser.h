#pragma once

#include "logon/BrowserShell.h"

#include <QString>

namespace vqx {

// A desktop browser the program starts itself, with a profile of its own, and drives: the
// Chromium family over its DevTools pipe, Firefox over WebDriver BiDi. The logon routines see
// its tabs through the shell's collection.
class DrivenBrowser : public BrowserShell {
public:
    enum class OpenResult { Opened, Refused, NotStarted };

    // The program to start. A change takes effect at the next start.
    virtual void setProgram(const QString& path) = 0;
    // The program that runs now (empty when none does).
    virtual QString runningProgram() const = 0;
    virtual bool running() const = 0;
    // Opens a web or local file address: starts the browser and sends its first tab there, or
    // opens it in a new tab of the running browser. The address never goes on the command line.
    virtual OpenResult open(const QString& url, bool newWindow = false) = 0;
    // The tab the last open() made, while it is open; null otherwise.
    virtual ShellBrowserWindow* lastOpenedTab() = 0;
    // The tab whose document has the keyboard focus, or null.
    virtual ShellBrowserWindow* focusedTab() = 0;
    // Ends the browser (the program is closing).
    virtual void stop() = 0;
};

} // namespace vqx
