#pragma once

#include <QString>

namespace vqx {

// Answers, as the system message box reports them.
enum MsgAnswerCode : qint16 { kMsgOkay = 1, kMsgCancel = 2, kMsgYes = 6, kMsgNo = 7 };

// The message window's button layouts. Each even style is the odd one before it with the
// "Don't Show This Message" box; the focused button is always the cautious one.
enum class MsgStyle : qint16 {
    Okay = 1,             // "Okay"
    OkayCheck = 2,        // "Okay", with the box
    YesNo = 3,            // "Yes", "No"
    YesNoCheck = 4,       // "Yes", "No", with the box
    YesCancelNo = 5,      // "Yes", "Cancel", "No"
    YesCancelNoCheck = 6, // "Yes", "Cancel", "No", with the box
    OkayCancel = 7,       // "Okay", "Cancel"
    OkayCancelCheck = 8,  // "Okay", "Cancel", with the box
};

// How a message is put in front of the user. The real presenter shows the program's own
// message window modally, and the system message box as the fall-back; tests script answers.
class MessagePresenter {
public:
    struct Reply {
        qint16 answer = kMsgCancel;
        bool dontShowAgain = false; // the "Don't Show This Message" box was ticked
    };
    virtual ~MessagePresenter() = default;
    // The program's message window with button layout `style` (1..8).
    virtual Reply showMessageWindow(qint16 style, const QString& text) = 0;
    // The plain system message box, used while a message window is already open.
    virtual qint16 showSystemBox(qint16 style, const QString& text) = 0;
};

// The message state shared by ShowMsgWind and the window (MsgStyle, MsgText, MsgFlagPos,
// MsgAnswer, MsgFlags).
class MessageService {
public:
    explicit MessageService(MessagePresenter* presenter = nullptr) : presenter_(presenter) {}

    void setPresenter(MessagePresenter* presenter) { presenter_ = presenter; }
    MessagePresenter* presenter() const { return presenter_; }

    // Shows a message and returns the answer (1, 2, 6 or 7). With no presenter the answer is
    // Cancel, which every caller treats as a refusal.
    qint16 ShowMsgWind(qint16 style, const QString& text, qint16 flagPos);
    qint16 ShowMsgWind(vqx::MsgStyle style, const QString& text, qint16 flagPos) {
        return ShowMsgWind(qint16(style), text, flagPos);
    }

    // True when the message at this flag position is not to be shown.
    bool suppressed(qint16 flagPos) const;

    qint16 MsgStyle = 0;
    QString MsgText;
    qint16 MsgFlagPos = 0;
    qint16 MsgAnswer = 0;
    QString MsgFlags = QString(100, QLatin1Char('0'));

private:
    MessagePresenter* presenter_;
};

// Joins message lines with "\r\n", as every message of the program is built.
QString msgLines(std::initializer_list<QString> lines);

} // namespace vqx
