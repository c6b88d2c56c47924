// The main window and the on-screen keyboard: the password panel's check box, the menu item,
// the relay the keyboard types through and the hidden typing box that puts the characters
// into the browser page.

#include "ui/main/Form11.h"

#include "app/AppState.h"
#include "app/KeyboardCompanion.h"
#include "base/Module1.h"
#include "crypto/Ansi.h"
#include "platform/KeyboardRelay.h"
#include "ui/main/PasswordPanel.h"

#include <QCheckBox>

namespace vqx {

namespace {

constexpr qint32 kKeyboardStartWaitMs = 100;

} // namespace

void Form11::Check3_Click(bool ticked) {
    state_.settings.CompanionWithMain = ticked ? 1 : 0;
    if (!ticked) {
        keyboardStarted_ = 0;
        CloseKeyboardWindow(state_, kKeyboardTitleMain);
        return;
    }
    if (keyboardStarted_ == 1)
        return; // started already while ticked
    // Remembered before the wait, so a second tick during it starts nothing.
    keyboardStarted_ = 1;
    WaitMs(kKeyboardStartWaitMs);
    if (keyboardStarted_ != 1 || state_.settings.CompanionWithMain != 1)
        return; // unticked meanwhile
    ShowKeyboardCompanion(state_, kKeyboardArgMain);
}

void Form11::mnu2VirtualKeys_Click() {
    ShowKeyboardCompanion(state_, QString());
}

void Form11::closeMainKeyboard() {
    if (state_.settings.CompanionWithMain == 1)
        CloseKeyboardWindow(state_, kKeyboardTitleMain);
}

Status Form11::startKeyboardRelay(const QString& socketPath) {
    if (!relay_) {
        relay_ = std::make_unique<KeyboardRelay>();
        connect(relay_.get(), &KeyboardRelay::textReceived, this, &Form11::relayText);
    }
    const Status listening =
        relay_->listen(socketPath.isEmpty() ? KeyboardRelay::defaultSocketPath() : socketPath);
    if (!listening)
        qWarning("The on-screen keyboard cannot type into pages: %s",
                 qPrintable(listening.error()));
    return listening;
}

void Form11::relayText(const QString& text) {
    // Typing into the page waits on it; a message that arrives meanwhile waits its turn, so
    // the boxes' flags always see their own clearing.
    // A copy of its own: every copy below is wiped once typed, and the sender's text is its.
    relayPending_.push_back(secretCopy(text));
    if (relayBusy_)
        return;
    relayBusy_ = true;
    while (!relayPending_.empty()) {
        QString next = std::move(relayPending_.front());
        relayPending_.pop_front();
        setRelayBox(next);
        wipe(next);
    }
    relayBusy_ = false;
}

void Form11::setRelayBox(const QString& text) {
    if (text == relayBox_)
        return;
    wipe(relayBox_);
    relayBox_ = text;
    relayBox_Change();
}

void Form11::relayBox_Change() {
    if (relayFlag_ == 1) {
        relayFlag_ = 0; // the relay's own clearing
        return;
    }
    if (relayBox_.isEmpty())
        return;
    setText3(relayBox_);
    relayFlag_ = 1;
    setRelayBox(QString());
}

void Form11::setText3(const QString& text) {
    if (text == Text3)
        return;
    wipe(Text3);
    Text3 = text;
    Text3_Change();
}

void Form11::Text3_Change() {
    if (TypingGuard == 1) {
        TypingGuard = 0; // the handler's own emptying
        return;
    }
    if (Text3.isEmpty())
        return;
    if (state_.settings.LocalBrowser == 1) {
        QString decoded = SubstText(Text3);
        TypedKeys keys = decodeTypedText(decoded);
        nav_->TypeIntoPage(keys.text, keys.mode);
        wipe(keys.text);
        wipe(decoded);
    } else {
        state_.messages.ShowMsgWind(
            MsgStyle::Okay,
            msgLines({QString(), QString(), QStringLiteral("You Are Typing In Vellumark' In"),
                      QStringLiteral("The Web Mode, But The "),
                      QStringLiteral("Vellumark' Web Browser Is Not Running.")}),
            0);
    }
    TypingGuard = 1;
    setText3(QString());
}

} // namespace vqx
