/*
 * Stands in for the message boxes: every message from either kind of box is appended to shown.
 * Answers come from one queue fed by answerNext, oldest first.
 */
#pragma once

#include "base/Messages.h"

#include <QStringList>

#include <deque>

namespace vqx::test {

// Records every message and answers from a script (default: the cautious answer).
class ScriptedPresenter : public MessagePresenter {
public:
    struct Shown {
        qint16 style;
        QString text;
        bool systemBox;
    };

    void answerNext(qint16 answer, bool dontShowAgain = false) {
        script_.push_back({answer, dontShowAgain});
    }

    Reply showMessageWindow(qint16 style, const QString& text) override {
        shown.push_back({style, text, false});
        return next(style);
    }
    qint16 showSystemBox(qint16 style, const QString& text) override {
        shown.push_back({style, text, true});
        // A system box has no don't-show-again choice, so that part of a scripted reply is
        // dropped.
        return next(style).answer;
    }

    QStringList texts() const {
        QStringList out;
        for (const Shown& s : shown)
            out << s.text;
        return out;
    }

    std::vector<Shown> shown;

private:
    Reply next(qint16 style) {
        if (!script_.empty()) {
            Reply r = script_.front();
            script_.pop_front();
            return r;
        }
        // The cautious answer of each layout.
        if (style <= 2)
            return {kMsgOkay, false};
        if (style <= 4)
            return {kMsgNo, false};
        return {kMsgCancel, false};
    }
    std::deque<Reply> script_;
};

} // namespace vqx::test
