#pragma once

#include <QString>

#include <memory>

namespace vqx::glyphpad {

// Types into another program's window with the X server's test extension (XTest): the keys
// arrive as if pressed on the keyboard, in the window that has the keyboard focus. On its own
// X connection.
class XTestTyper {
public:
    XTestTyper();
    ~XTestTyper();
    XTestTyper(const XTestTyper&) = delete;
    XTestTyper& operator=(const XTestTyper&) = delete;

    // False without an X display or without the test extension.
    bool available() const;

    // A window's title (_NET_WM_NAME, else WM_NAME); empty when it has none.
    QString windowTitle(unsigned long window);
    // The top-level window whose title begins with `prefix`, other than `except`; 0 when none.
    unsigned long findWindow(const QString& prefix, unsigned long except);
    // Gives `window` the keyboard focus (through the window manager when there is one) and
    // waits briefly until it has it. True when it has.
    bool focus(unsigned long window);

    // Presses and releases the keys of `text` (with shift where the character needs it).
    // False when a character has no key on this keyboard (it is left out).
    bool typeText(const QString& text);
    bool backspace();
    // Selects all of the focused box (Ctrl+A) and deletes it.
    bool clear();

private:
    struct Connection;
    std::unique_ptr<Connection> x_;
};

} // namespace vqx::glyphpad
