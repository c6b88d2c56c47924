/*
 * Answers window-system queries by reading and writing X11 window properties over its own Xlib
 * display connection. The constructor records whether the session is Wayland, then opens the
 * display. Connection owns the Display and closes it when destroyed; its get and windowList
 * helpers fetch properties into a Property, which frees the buffer Xlib allocated. When the
 * display is closed or a property is missing, queries answer 0, empty or nullopt. Only
 * foregroundWindow also checks available(), so the other calls still work through an X display on
 * a Wayland session.
 */
#include "platform/X11WindowSystem.h"

#include <QtGlobal>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>

namespace vqx {

namespace {

// A window that vanished between two calls raises BadWindow; that is an answer ("nothing"),
// not a reason to end the program as Xlib's default handler would.
int ignoreXError(Display*, XErrorEvent*) {
    return 0;
}

} // namespace

struct X11WindowSystem::Connection {
    Display* display = nullptr;
    ~Connection() {
        if (display)
            XCloseDisplay(display);
    }

    Atom atom(const char* name) const { return XInternAtom(display, name, False); }

    // The raw bytes of a property (format 8 or 32 items as longs), or nothing.
    struct Property {
        Atom type = None;
        int format = 0;
        unsigned long items = 0;
        unsigned char* data = nullptr;
        ~Property() {
            if (data)
                XFree(data);
        }
    };
    bool get(Window window, Atom name, Atom type, Property& out) const {
        unsigned long after = 0;
        const int status =
            XGetWindowProperty(display, window, name, 0, 1 << 20, False, type, &out.type,
                               &out.format, &out.items, &after, &out.data);
        // A missing property still gives Success, but with type None and no data, so all three
        // conditions are checked.
        return status == Success && out.data && out.type != None;
    }
    std::vector<WindowId> windowList(Atom name) const {
        std::vector<WindowId> list;
        Property p;
        if (get(DefaultRootWindow(display), name, XA_WINDOW, p) && p.format == 32) {
            const auto* ids = reinterpret_cast<const unsigned long*>(p.data);
            list.assign(ids, ids + p.items);
        }
        return list;
    }
};

X11WindowSystem::X11WindowSystem(const QByteArray& displayName)
    : x_(std::make_unique<Connection>()) {
    // Compared ignoring case; any other value, or none, counts as not Wayland.
    wayland_ = qEnvironmentVariable("XDG_SESSION_TYPE")
                   .compare(QLatin1String("wayland"), Qt::CaseInsensitive) == 0;
    const QByteArray name = displayName.isEmpty() ? qgetenv("DISPLAY") : displayName;
    if (name.isEmpty())
        return;
    // The handler applies to the whole process, so from here on X errors on any Xlib connection in
    // the process are ignored.
    XSetErrorHandler(ignoreXError);
    // XOpenDisplay returns null on failure, which leaves available() false and makes each query
    // answer nothing.
    x_->display = XOpenDisplay(name.constData());
}

X11WindowSystem::~X11WindowSystem() = default;

bool X11WindowSystem::available() const {
    return x_->display != nullptr && !wayland_;
}

WindowId X11WindowSystem::foregroundWindow() {
    if (!available())
        return 0;
    Connection::Property p;
    if (!x_->get(DefaultRootWindow(x_->display), x_->atom("_NET_ACTIVE_WINDOW"), XA_WINDOW, p) ||
        p.format != 32 || p.items == 0)
        return 0;
    // The first item is the active window's id; a property holding None also comes back as 0.
    return *reinterpret_cast<const unsigned long*>(p.data);
}

std::vector<WindowId> X11WindowSystem::topLevelWindows() {
    if (!x_->display)
        return {};
    // The stacking list comes first because it is ordered bottom to top; _NET_CLIENT_LIST, in
    // mapping order, is the fallback.
    std::vector<WindowId> list = x_->windowList(x_->atom("_NET_CLIENT_LIST_STACKING"));
    if (list.empty())
        list = x_->windowList(x_->atom("_NET_CLIENT_LIST"));
    if (!list.empty())
        return list;
    // No EWMH window manager: the root's children, bottom to top.
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(x_->display, DefaultRootWindow(x_->display), &root, &parent, &children,
                   &count)) {
        list.assign(children, children + count);
        if (children)
            XFree(children);
    }
    return list;
}

std::optional<QString> X11WindowSystem::windowTitle(WindowId window) {
    if (!x_->display || window == 0)
        return std::nullopt;
    {
        Connection::Property p;
        // Any type: some tools store the name as STRING or COMPOUND_TEXT; its bytes are
        // UTF-8 in practice.
        if (x_->get(window, x_->atom("_NET_WM_NAME"), AnyPropertyType, p) && p.format == 8)
            return QString::fromUtf8(reinterpret_cast<const char*>(p.data),
                                     static_cast<qsizetype>(p.items));
    }
    XTextProperty text{};
    // Falls back to WM_NAME when _NET_WM_NAME is missing or not 8-bit. XGetWMName allocates value,
    // which is freed below.
    if (!XGetWMName(x_->display, window, &text) || !text.value)
        return std::nullopt;
    QString title;
    // STRING is Latin-1; any other encoding, such as COMPOUND_TEXT, is read in the local 8-bit
    // encoding.
    if (text.encoding == XA_STRING)
        title = QString::fromLatin1(reinterpret_cast<const char*>(text.value),
                                    static_cast<qsizetype>(text.nitems));
    else
        title = QString::fromLocal8Bit(reinterpret_cast<const char*>(text.value),
                                       static_cast<qsizetype>(text.nitems));
    XFree(text.value);
    return title;
}

bool X11WindowSystem::isVisible(WindowId window) {
    if (!x_->display || window == 0)
        return false;
    XWindowAttributes attributes{};
    // A window counts as unviewable when it or any of its ancestors is unmapped.
    if (!XGetWindowAttributes(x_->display, window, &attributes) ||
        attributes.map_state != IsViewable)
        return false;
    Connection::Property p;
    // A mapped window that the window manager marks _NET_WM_STATE_HIDDEN (minimized) also counts
    // as not visible.
    if (x_->get(window, x_->atom("_NET_WM_STATE"), XA_ATOM, p) && p.format == 32) {
        const Atom hidden = x_->atom("_NET_WM_STATE_HIDDEN");
        const auto* states = reinterpret_cast<const unsigned long*>(p.data);
        for (unsigned long i = 0; i < p.items; ++i)
            if (states[i] == hidden)
                return false;
    }
    return true;
}

std::optional<qint64> X11WindowSystem::processId(WindowId window) {
    if (!x_->display || window == 0)
        return std::nullopt;
    Connection::Property p;
    if (!x_->get(window, x_->atom("_NET_WM_PID"), XA_CARDINAL, p) || p.format != 32 || p.items == 0)
        return std::nullopt;
    // The pid the client declared for itself; a window without _NET_WM_PID gives nullopt.
    return static_cast<qint64>(*reinterpret_cast<const unsigned long*>(p.data));
}

WindowId X11WindowSystem::findWindowByTitle(const QString& title) {
    // Windows are tried in topLevelWindows order, so with a stacking list the lowest window with a
    // matching title wins. The match ignores case but needs the whole title.
    for (const WindowId window : topLevelWindows()) {
        const auto name = windowTitle(window);
        if (name && name->compare(title, Qt::CaseInsensitive) == 0)
            return window;
    }
    return 0;
}

bool X11WindowSystem::setWindowTitle(WindowId window, const QString& title) {
    if (!x_->display || window == 0)
        return false;
    const QByteArray utf8 = title.toUtf8();
    // Both the EWMH UTF-8 name and the older WM_NAME are replaced, so readers of either see the
    // new title; toLatin1 turns characters outside Latin-1 into '?'.
    XChangeProperty(x_->display, window, x_->atom("_NET_WM_NAME"), x_->atom("UTF8_STRING"), 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(utf8.constData()),
                    static_cast<int>(utf8.size()));
    const QByteArray latin = title.toLatin1();
    XChangeProperty(x_->display, window, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(latin.constData()),
                    static_cast<int>(latin.size()));
    // XSync sends the requests and waits for them, so any error goes to the ignoring handler
    // before returning. The result only says the requests were sent.
    XSync(x_->display, False);
    return true;
}

bool X11WindowSystem::resizeWindow(WindowId window, int width, int height) {
    if (!x_->display || window == 0 || width <= 0 || height <= 0)
        return false;
    // A plain configure request of the size only: the window manager keeps its place in the
    // stacking order and does not activate it.
    XResizeWindow(x_->display, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(x_->display, False);
    return true;
}

bool X11WindowSystem::showWindow(WindowId window) {
    if (!x_->display || window == 0)
        return false;
    // Asks for the window to be mapped; a window already mapped stays as it is.
    XMapWindow(x_->display, window);
    XSync(x_->display, False);
    return true;
}

std::optional<QRect> X11WindowSystem::frameGeometry(WindowId window) {
    if (!x_->display || window == 0)
        return std::nullopt;
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(x_->display, window, &attributes))
        return std::nullopt;
    // The client window sits inside the window manager's frame: its place on the root.
    int x = 0, y = 0;
    Window child = None;
    // Translating the client's origin to the root gives its place on screen even inside a window
    // manager's frame.
    if (!XTranslateCoordinates(x_->display, window, DefaultRootWindow(x_->display), 0, 0, &x, &y,
                               &child))
        return std::nullopt;
    QRect r(x, y, attributes.width, attributes.height);
    // The frame around it (left, right, top, bottom), as the window manager says.
    Connection::Property p;
    if (x_->get(window, x_->atom("_NET_FRAME_EXTENTS"), XA_CARDINAL, p) && p.format == 32 &&
        p.items == 4) {
        const auto* e = reinterpret_cast<const unsigned long*>(p.data);
        // For example, a client at (100,50) of 800×600 with extents 4,4,30,4 gives
        // adjust(-4,-30,4,4), a frame at (96,20) of 808×634.
        r.adjust(-int(e[0]), -int(e[2]), int(e[1]), int(e[3]));
    }
    return r;
}

} // namespace vqx
