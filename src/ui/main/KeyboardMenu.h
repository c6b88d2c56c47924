#pragma once

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QMenu>

namespace vqx {

// Shift+F10 and the Menu key open a view's menu from the keyboard.
inline bool isMenuKey(const QKeyEvent* event) {
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    return (event->key() == Qt::Key_Menu && mods == Qt::NoModifier) ||
           (event->key() == Qt::Key_F10 && mods == Qt::ShiftModifier);
}

// Opens the menu below the left end of the current item (the view's top left without one).
inline void popupAtCurrent(QAbstractItemView* view, QMenu* menu) {
    const QModelIndex current = view->currentIndex();
    QPoint at(0, 0);
    if (current.isValid()) {
        view->scrollTo(current);
        const QRect r = view->visualRect(current);
        at = QPoint(r.left() + r.height() / 2, r.bottom());
    }
    menu->popup(view->viewport()->mapToGlobal(at));
}

} // namespace vqx
