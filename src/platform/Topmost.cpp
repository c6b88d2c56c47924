#include "platform/Topmost.h"

#include <QWidget>
#include <QWindow>

namespace vqx {

namespace {
void applyTopmost(QWidget* window, bool on) {
    if (!window)
        return;
    // On the native window the hint is changed in place (_NET_WM_STATE_ABOVE on X11); the
    // widget's own setWindowFlags would hide and re-create the window.
    if (QWindow* handle = window->windowHandle())
        handle->setFlag(Qt::WindowStaysOnTopHint, on);
    else
        window->setWindowFlag(Qt::WindowStaysOnTopHint, on);
}
} // namespace

void SetOnTop(QWidget* window, int& flag) {
    applyTopmost(window, flag >= 1);
    if (flag > 65534)
        flag = 1;
}

void SetOnTop(QWidget* window, qint16& flag) {
    applyTopmost(window, flag >= 1);
}

} // namespace vqx
