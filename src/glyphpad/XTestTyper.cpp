/*
 * Types text into other programs' windows by faking key events with XTest over an X connection of
 * its own. Connection owns the Display and the XTest flag, and closes the display when the typer
 * is destroyed. findWindow searches the window manager's client list (or the root's children) for
 * a title prefix. focus hands the keyboard focus to that window and polls until it holds it.
 * typeText, backspace and clear then send strokes, which land wherever the focus is, so focus must
 * come first. Every public method returns false, 0 or an empty title when there is no display.
 */
#include "glyphpad/XTestTyper.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <QtGlobal>

#include <unistd.h>

#include <vector>

namespace vqx::glyphpad {

namespace {

// XSetErrorHandler applies to the whole process. Returning 0 lets Xlib go on after errors such as
// a BadWindow from reading a window destroyed between listing and querying it.
int ignoreXError(Display*, XErrorEvent*) {
    return 0; // a window that went away is not a reason to end
}

// Together with the step below, focus waits at most about one second: 50 steps of 20000 µs each.
constexpr int kFocusWaitSteps = 50;
constexpr useconds_t kFocusStepUs = 20000;

} // namespace

struct XTestTyper::Connection {
    Display* display = nullptr;
    bool xtest = false;
    ~Connection() {
        if (display)
            XCloseDisplay(display);
    }

    Atom atom(const char* name) const { return XInternAtom(display, name, False); }

    std::vector<Window> windowList() const {
        std::vector<Window> list;
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, DefaultRootWindow(display), atom("_NET_CLIENT_LIST"), 0,
                               1 << 16, False, XA_WINDOW, &type, &format, &items, &after,
                               &data) == Success &&
            data && format == 32) {
            // Xlib returns format-32 properties as arrays of long even on 64-bit systems, so the
            // items are read as unsigned long.
            const auto* ids = reinterpret_cast<const unsigned long*>(data);
            list.assign(ids, ids + items);
        }
        if (data)
            XFree(data);
        if (!list.empty())
            return list;
        // No window manager: the root's mapped children.
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        // This takes every child of the root as XQueryTree gives it, in stacking order from bottom
        // to top, with no filter on whether it is mapped.
        if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
            list.assign(children, children + count);
            if (children)
                XFree(children);
        }
        return list;
    }

    QString title(Window window) const {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        QString out;
        // An empty or missing UTF-8 _NET_WM_NAME falls back to WM_NAME through XFetchName, which
        // is decoded as Latin-1.
        if (XGetWindowProperty(display, window, atom("_NET_WM_NAME"), 0, 1 << 16, False,
                               atom("UTF8_STRING"), &type, &format, &items, &after,
                               &data) == Success &&
            data && format == 8 && items > 0)
            out = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(items));
        if (data)
            XFree(data);
        if (!out.isEmpty())
            return out;
        char* name = nullptr;
        if (XFetchName(display, window, &name) && name) {
            out = QString::fromLatin1(name);
            XFree(name);
        }
        return out;
    }

    bool hasWindowManager() const {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        // Only the presence of one window in _NET_SUPPORTING_WM_CHECK is checked. That window's
        // own property is not verified.
        const bool found =
            XGetWindowProperty(display, DefaultRootWindow(display),
                               atom("_NET_SUPPORTING_WM_CHECK"), 0, 1, False, XA_WINDOW, &type,
                               &format, &items, &after, &data) == Success &&
            data && items == 1;
        if (data)
            XFree(data);
        return found;
    }

    Window focused() const {
        Window window = 0;
        int revert = 0;
        XGetInputFocus(display, &window, &revert);
        return window;
    }

    // True when the focus is on `window` or inside it.
    bool focusIn(Window window) const {
        // The walk goes from the focused window up through its parents, so focus on a subwindow of
        // `window` counts. It stops at None (0), PointerRoot or the root.
        Window w = focused();
        while (w != 0 && w != PointerRoot && w != DefaultRootWindow(display)) {
            if (w == window)
                return true;
            Window root = 0, parent = 0;
            Window* children = nullptr;
            unsigned int count = 0;
            if (!XQueryTree(display, w, &root, &parent, &children, &count))
                return false;
            if (children)
                XFree(children);
            w = parent;
        }
        return false;
    }

    void key(KeyCode code, bool down) { XTestFakeKeyEvent(display, code, down ? True : False, 0); }

    // One stroke of `sym`, with `modifier` held when given.
    bool stroke(KeySym sym, KeySym modifier = NoSymbol) {
        // Only group 0 of the key is looked at. Level 0 types the symbol plainly and level 1 needs
        // Shift. For example, 'A' (0x41) sits on level 1 of the 'a' key on a US layout, so Shift
        // is held for it.
        const KeyCode code = XKeysymToKeycode(display, sym);
        if (code == 0)
            return false;
        bool shift = false;
        if (XkbKeycodeToKeysym(display, code, 0, 0) != sym) {
            if (XkbKeycodeToKeysym(display, code, 0, 1) != sym)
                return false; // only on a level this keyboard reaches otherwise
            shift = true;
        }
        // Keys are pressed as modifier, Shift, key and released in reverse order. XSync then makes
        // the server take the events before the call returns.
        const KeyCode shiftCode = XKeysymToKeycode(display, XK_Shift_L);
        const KeyCode modCode = modifier == NoSymbol ? 0 : XKeysymToKeycode(display, modifier);
        if (modCode)
            key(modCode, true);
        if (shift)
            key(shiftCode, true);
        key(code, true);
        key(code, false);
        if (shift)
            key(shiftCode, false);
        if (modCode)
            key(modCode, false);
        XSync(display, False);
        return true;
    }
};

XTestTyper::XTestTyper() : x_(std::make_unique<Connection>()) {
    const QByteArray name = qgetenv("DISPLAY");
    // With no DISPLAY, no connection is opened and available() stays false.
    if (name.isEmpty())
        return;
    XSetErrorHandler(ignoreXError);
    x_->display = XOpenDisplay(name.constData());
    if (!x_->display)
        return;
    int event = 0, error = 0, major = 0, minor = 0;
    x_->xtest = XTestQueryExtension(x_->display, &event, &error, &major, &minor);
}

XTestTyper::~XTestTyper() = default;

bool XTestTyper::available() const {
    return x_->display && x_->xtest;
}

QString XTestTyper::windowTitle(unsigned long window) {
    return x_->display && window ? x_->title(window) : QString();
}

unsigned long XTestTyper::findWindow(const QString& prefix, unsigned long except) {
    if (!x_->display || prefix.isEmpty())
        return 0;
    for (const Window w : x_->windowList()) {
        if (w == except)
            continue;
        if (x_->title(w).startsWith(prefix))
            return w;
    }
    return 0;
}

bool XTestTyper::focus(unsigned long window) {
    if (!x_->display || window == 0)
        return false;
    if (x_->focusIn(window))
        return true;
    if (x_->hasWindowManager()) {
        // Asked as a pager would (source 2), so the window manager does not refuse it.
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = window;
        e.xclient.message_type = x_->atom("_NET_ACTIVE_WINDOW");
        e.xclient.format = 32;
        // Source 2 marks the request as coming from a pager. The message goes to the root with the
        // substructure masks, as EWMH requires for client messages to the window manager.
        e.xclient.data.l[0] = 2;
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(x_->display, DefaultRootWindow(x_->display), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &e);
    } else {
        // Without a window manager, the focus is set directly. RevertToParent passes it to the
        // parent if the window goes away.
        XSetInputFocus(x_->display, window, RevertToParent, CurrentTime);
    }
    XSync(x_->display, False);
    // The loop polls every 20 ms until the focus is inside `window`, and gives up after the last
    // step.
    for (int i = 0; i < kFocusWaitSteps; ++i) {
        if (x_->focusIn(window)) {
            usleep(kFocusStepUs); // the program takes the focus in before the keys
            return true;
        }
        usleep(kFocusStepUs);
    }
    return false;
}

bool XTestTyper::typeText(const QString& text) {
    if (!available())
        return false;
    bool all = true;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Latin-1 characters are their own key symbols; others use the Unicode range.
        const KeySym sym = u < 0x100 ? KeySym(u) : KeySym(0x01000000 | u);
        // A character without a key is skipped and the rest of the text is still typed.
        if (!x_->stroke(sym))
            all = false;
    }
    // Which character it was stays unsaid: what is typed may be a password. Said once a run.
    static bool told = false;
    if (!all && !told) {
        told = true;
        qWarning("A clicked character has no key on this keyboard and was not typed.");
    }
    return all;
}

bool XTestTyper::backspace() {
    return available() && x_->stroke(XK_BackSpace);
}

bool XTestTyper::clear() {
    // Ctrl+A is sent first. Because of short-circuit evaluation, BackSpace follows only when the
    // Ctrl+A stroke found its keys.
    return available() && x_->stroke(XK_a, XK_Control_L) && x_->stroke(XK_BackSpace);
}

} // namespace vqx::glyphpad
