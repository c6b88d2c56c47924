#pragma once

#include <QRect>
#include <QString>

#include <optional>
#include <vector>

namespace vqx {

// A top-level window of the desktop; 0 is "no window".
using WindowId = quint64;

// The desktop's window manager as the program needs it: which window the user brought forward,
// its title and visibility, and the few things done to another program's window (find it by
// title, rename it, resize it without moving or activating it, where it is). X11/EWMH
// implementation in src/platform (X11WindowSystem); a fake for unit tests in tests/support.
class WindowSystem {
public:
    virtual ~WindowSystem() = default;

    // False where the window system cannot answer (no X display, Wayland): callers then take
    // the selection from the browser itself.
    virtual bool available() const = 0;

    // The window the user brought forward last (_NET_ACTIVE_WINDOW); 0 when unknown.
    virtual WindowId foregroundWindow() = 0;
    // Managed top-level windows, bottom to top (_NET_CLIENT_LIST_STACKING).
    virtual std::vector<WindowId> topLevelWindows() = 0;
    virtual std::optional<QString> windowTitle(WindowId window) = 0; // _NET_WM_NAME or WM_NAME
    virtual bool isVisible(WindowId window) = 0;                     // mapped and not hidden
    virtual std::optional<qint64> processId(WindowId window) = 0;    // _NET_WM_PID

    // The first top-level window whose whole title equals `title`, in any letter case.
    virtual WindowId findWindowByTitle(const QString& title) = 0;
    virtual bool setWindowTitle(WindowId window, const QString& title) = 0;
    // Resizes without moving, without a change of stacking order and without activating.
    virtual bool resizeWindow(WindowId window, int width, int height) = 0;
    // Shows (maps) the window without moving, resizing or raising it.
    virtual bool showWindow(WindowId window) = 0;
    // Where the window is on the desktop, its window manager's frame included; nothing when
    // the window is gone or the window system does not say.
    virtual std::optional<QRect> frameGeometry(WindowId window) = 0;
};

} // namespace vqx
