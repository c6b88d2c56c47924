#include "ui/dialogs/WindowPlacement.h"

#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace vqx {

namespace {

const QScreen* anchorScreen(const QWidget* anchor) {
    const QScreen* screen = anchor ? anchor->screen() : nullptr;
    return screen ? screen : QGuiApplication::primaryScreen();
}

// The frame the window manager puts around the window: its own once it is shown, else the
// anchor's stands in for it.
QMargins frameOf(const QWidget* window, const QWidget* anchor) {
    if (window->isVisible() && window->windowHandle())
        return window->windowHandle()->frameMargins();
    if (anchor && anchor->windowHandle())
        return anchor->windowHandle()->frameMargins();
    return {};
}

// The window's size with its frame, once its pending layout work is done.
QSize outerSize(QWidget* window, const QMargins& frame) {
    // Pending layout work first: a window sized before its fonts settle ends up taller.
    if (QLayout* layout = window->layout())
        layout->activate();
    if (!window->testAttribute(Qt::WA_Resized))
        window->adjustSize();
    return window->size().grownBy(frame);
}

// Puts the window's frame at `at`, moved in as far as needed to be wholly in `area`.
void placeIn(QWidget* window, const QMargins& frame, const QRect& area, const QPoint& at) {
    const QSize outer = outerSize(window, frame);
    const int x =
        std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - outer.width()));
    const int y =
        std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() + 1 - outer.height()));
    if (!window->isVisible()) {
        window->move(x, y);
        return;
    }
    // A shown window is placed by its inside: a move by the frame's corner relies on what the
    // toolkit last heard of the frame, which may be out of date, and it then lands a frame's
    // width off (seen on X11 after the window manager re-framed the window).
    window->setGeometry(QRect(QPoint(x + frame.left(), y + frame.top()), window->size()));
}

// Beside `beside` (right, else left, at its top) within `area`.
void placeBeside(QWidget* window, const QMargins& frame, const QRect& area, const QRect& beside) {
    const QSize outer = outerSize(window, frame);
    const int roomRight = area.right() - beside.right();
    const int roomLeft = beside.left() - area.left();
    const bool right = roomRight >= outer.width() || roomRight >= roomLeft;
    const int x = right ? beside.right() + 1 : beside.left() - outer.width();
    placeIn(window, frame, area, QPoint(x, beside.top()));
}

} // namespace

void placeBesideAnchor(QWidget* window, const QWidget* anchor) {
    const QScreen* screen = anchorScreen(anchor);
    if (!window || !anchor || !screen) {
        placeOnAnchorScreen(window, anchor);
        return;
    }
    placeBeside(window, frameOf(window, anchor), screen->availableGeometry(),
                anchor->frameGeometry());
}

void placeBesideFrame(QWidget* window, const QRect& frame, const QWidget* anchor) {
    if (!window)
        return;
    const QScreen* screen = QGuiApplication::screenAt(frame.center());
    if (!screen)
        screen = anchorScreen(anchor);
    if (!screen || !frame.isValid()) {
        placeOnAnchorScreen(window, anchor);
        return;
    }
    placeBeside(window, frameOf(window, anchor), screen->availableGeometry(), frame);
}

void placeOnAnchorScreen(QWidget* window, const QWidget* anchor, std::optional<QPoint> topLeft) {
    if (!window)
        return;
    const QScreen* screen = anchorScreen(anchor);
    if (!screen)
        return;
    const QMargins frame = frameOf(window, anchor);
    const QSize outer = outerSize(window, frame);
    const QRect area = screen->availableGeometry();
    QPoint at = topLeft.value_or(QPoint());
    if (!topLeft) {
        const QRect over = anchor ? anchor->frameGeometry() : area;
        at = over.center() - QPoint(outer.width() / 2, outer.height() / 2);
    }
    placeIn(window, frame, area, at);
}

} // namespace vqx
