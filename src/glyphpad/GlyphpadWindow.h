#pragma once

#include "app/KeyboardCompanion.h"
#include "glyphpad/GlyphpadKeys.h"

#include <QWidget>

#include <memory>
#include <vector>

class QPushButton;

namespace vqx::glyphpad {

class XTestTyper;

// The on-screen keyboard. It never takes the keyboard focus: what it is clicked for goes to
// the window it serves (typed with XTest) or, with "Web" down, through the relay to the main
// window's browser page. It closes itself when its title has become "(closing)" (seen at a
// change of its size, or read now and then).
class GlyphpadWindow : public QWidget {
    Q_OBJECT
public:
    explicit GlyphpadWindow(const KeyboardArgument& argument, QWidget* parent = nullptr);
    ~GlyphpadWindow() override;

    // A key is clicked: its character, backspace or clear goes out; shift and web toggle.
    void press(const GlyphKey& key);
    bool shifted() const { return shift_; }
    bool webMode() const { return web_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showCaptions();
    // Closes the window when the program has renamed it "(closing)".
    void closeIfAsked();
    // Sends the text (or a backspace, or a clear) where the keyboard types now.
    void send(KeyKind kind, const QString& text);
    // Shows on the "Web" key why nothing went to the relay ("" once a message went again).
    void showRelayRefusal(const QString& reason);

    KeyboardArgument argument_;
    std::vector<std::pair<const GlyphKey*, QPushButton*>> buttons_;
    QPushButton* webButton_ = nullptr;
    bool shift_ = false;
    bool web_ = false;
    std::unique_ptr<XTestTyper> typer_;
};

} // namespace vqx::glyphpad
