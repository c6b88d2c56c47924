/*
 * Opens its own connection to the X display named by DISPLAY, asks the window manager through the
 * root window to drop both maximized states of one window, then closes the connection.
 */
#include "remote/X11Unmaximize.h"

#include <QByteArray>
#include <QtGlobal>

// Last: Xlib's macros (Status, None, Bool) would clash with names of the headers above.
#include <X11/Xlib.h>

namespace vqx::test {

bool unmaximizeWindow(WindowId window) {
    const QByteArray name = qgetenv("DISPLAY");
    Display* display = XOpenDisplay(name.isEmpty() ? nullptr : name.constData());
    if (!display)
        return false;
    // Zero-initialised, so every data slot not set below stays 0.
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = Window(window);
    e.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = 0; // remove
    e.xclient.data.l[1] = long(XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_VERT", False));
    e.xclient.data.l[2] = long(XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
    e.xclient.data.l[3] = 1; // from an application
    const Status sent = XSendEvent(display, DefaultRootWindow(display), False,
                                   SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XSync(display, False);
    XCloseDisplay(display);
    // True only means the event was sent; it does not mean the window manager unmaximized the
    // window.
    return sent != 0;
}

} // namespace vqx::test
