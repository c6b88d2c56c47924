/*
 * Shows messages through a presenter and keeps the shared message state while the program's own
 * window is open. A ticked "Don't Show" box is recorded in MsgFlags, and suppressed() reads it
 * back.
 */
#include "base/Messages.h"

namespace vqx {

qint16 MessageService::ShowMsgWind(qint16 style, const QString& text, qint16 flagPos) {
    const QString copy = text;
    if (!presenter_)
        return kMsgCancel;
    // A nonzero MsgStyle means a message window is already open. The nested message goes to the
    // system box and leaves the open window's state untouched.
    if (MsgStyle >= 1)
        return presenter_->showSystemBox(style, copy);

    MsgStyle = style;
    MsgText = copy;
    MsgFlagPos = flagPos;
    MsgAnswer = 0;
    const MessagePresenter::Reply reply = presenter_->showMessageWindow(style, copy);
    MsgAnswer = reply.answer;
    // Only even styles have the box, and flag positions are 1-based: flagPos 3 sets MsgFlags[2].
    if (reply.dontShowAgain && MsgFlagPos >= 1 && MsgFlagPos <= MsgFlags.size() && (style % 2) == 0)
        MsgFlags[MsgFlagPos - 1] = QLatin1Char('1');
    MsgStyle = 0;
    return MsgAnswer;
}

bool MessageService::suppressed(qint16 flagPos) const {
    return flagPos >= 1 && flagPos <= MsgFlags.size() &&
           MsgFlags.at(flagPos - 1) == QLatin1Char('1');
}

QString msgLines(std::initializer_list<QString> lines) {
    QString out;
    bool first = true;
    for (const QString& l : lines) {
        // The separator goes only between lines, so there is none after the last line.
        if (!first)
            out += QStringLiteral("\r\n");
        out += l;
        first = false;
    }
    return out;
}

} // namespace vqx
