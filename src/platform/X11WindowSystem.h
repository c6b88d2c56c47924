#pragma once

#include "base/WindowSystem.h"

#include <memory>

namespace vqx {

// WindowSystem over X11 and the window manager's EWMH hints, on a connection of its own (so it
// works whatever Qt platform the program's windows use). Where there is no X display, or the
// session is Wayland (which tells no program the foreground window of another), available() is
// false and every query answers "nothing".
class X11WindowSystem final : public WindowSystem {
public:
    // `displayName` empty: $DISPLAY.
    explicit X11WindowSystem(const QByteArray& displayName = {});
    ~X11WindowSystem() override;
    X11WindowSystem(const X11WindowSystem&) = delete;
    X11WindowSystem& operator=(const X11WindowSystem&) = delete;

    bool available() const override;
    WindowId foregroundWindow() override;
    std::vector<WindowId> topLevelWindows() override;
    std::optional<QString> windowTitle(WindowId window) override;
    bool isVisible(WindowId window) override;
    std::optional<qint64> processId(WindowId window) override;
    WindowId findWindowByTitle(const QString& title) override;
    bool setWindowTitle(WindowId window, const QString& title) override;
    bool resizeWindow(WindowId window, int width, int height) override;
    bool showWindow(WindowId window) override;
    std::optional<QRect> frameGeometry(WindowId window) override;

private:
    struct Connection;
    std::unique_ptr<Connection> x_;
    bool wayland_ = false;
};

} // namespace vqx
