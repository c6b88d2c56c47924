/*
 * Tests the message window FrmMsgWind and the road through MessageService::ShowMsgWind. Each
 * window test builds a window for a style number, shows it and ends it by a button, a key or a
 * close. It then checks the answer from MsgAnswer, whether the window stays visible, its captions,
 * its default button and its focus. The ShowMsgWind tests drive two presenters: the real widget
 * one, modal, with zero-delay timers acting from inside its event loop, and a scripted one fed
 * queued answers and check box states. Between them they pin down when MsgFlags gets a '1'.
 */
#include "ui/dialogs/FrmMsgWind.h"
#include "support/ScriptedPresenter.h"
#include "ui/dialogs/WidgetMessagePresenter.h"

#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace vqx;

namespace {

// The five ways a test ends a window: the three buttons from left to right, Escape, or close(),
// which takes the same close path as the title bar button.
enum class Close { Left, Middle, Right, Escape, TitleBar };

struct Case {
    qint16 style;
    Close how;
    qint16 answer; // 0: the window stays open
};

void act(FrmMsgWind& w, Close how) {
    switch (how) {
    case Close::Left:
        w.Command1()->click();
        break;
    case Close::Middle:
        w.Command2()->click();
        break;
    case Close::Right:
        w.Command3()->click();
        break;
    case Close::Escape:
        QTest::keyClick(&w, Qt::Key_Escape);
        break;
    case Close::TitleBar:
        w.close();
        break;
    }
}

} // namespace

// Read by style: style 3 shows Yes and No, so Left gives 6, Right 7 and Escape 2, while the title
// bar and the hidden middle button give 0 and the window stays open.
TEST(FrmMsgWind, AnswersByStyleAndClosingPath) {
    const Case cases[] = {
        {1, Close::Middle, 1},   {1, Close::Escape, 1},   {1, Close::TitleBar, 1},
        {1, Close::Left, 0},     {2, Close::Middle, 1},   {2, Close::TitleBar, 1},
        {3, Close::Left, 6},     {3, Close::Right, 7},    {3, Close::Escape, 2},
        {3, Close::TitleBar, 0}, {3, Close::Middle, 0},   {4, Close::Left, 6},
        {4, Close::TitleBar, 0}, {5, Close::Left, 6},     {5, Close::Middle, 2},
        {5, Close::Right, 7},    {5, Close::Escape, 2},   {5, Close::TitleBar, 2},
        {6, Close::Right, 7},    {7, Close::Left, 1},     {7, Close::Right, 2},
        {7, Close::Escape, 2},   {7, Close::TitleBar, 2}, {8, Close::Left, 1},
    };
    for (const Case& c : cases) {
        // A fresh window per case keeps an answer from carrying over into the next case.
        FrmMsgWind w(c.style, QStringLiteral("\r\n\r\nText"));
        w.show();
        act(w, c.how);
        SCOPED_TRACE(testing::Message() << "style " << c.style << " action " << int(c.how));
        EXPECT_EQ(w.MsgAnswer(), c.answer);
        // Any nonzero answer must have closed the window, and 0 must leave it showing.
        EXPECT_EQ(w.isVisible(), c.answer == 0);
        w.hide();
    }
}

TEST(FrmMsgWind, LayoutCaptionsAndCautiousFocus) {
    struct Layout {
        qint16 style;
        const char* left;
        const char* middle;
        const char* right;
        bool check;
        int focused; // 1 left, 2 middle, 3 right
    };
    // The cautious button is No where only Yes and No show, and Cancel where there are three; even
    // styles add the check box.
    const Layout layouts[] = {
        {1, "", "Okay", "", false, 2},        {2, "", "Okay", "", true, 2},
        {3, "Yes", "", "No", false, 3},       {4, "Yes", "", "No", true, 3},
        {5, "Yes", "Cancel", "No", false, 2}, {6, "Yes", "Cancel", "No", true, 2},
        {7, "Okay", "", "Cancel", false, 3},  {8, "Okay", "", "Cancel", true, 3},
    };
    for (const Layout& l : layouts) {
        FrmMsgWind w(l.style, QStringLiteral("line 1\r\nline 2"));
        w.show();
        QPushButton* buttons[] = {w.Command1(), w.Command2(), w.Command3()};
        const char* captions[] = {l.left, l.middle, l.right};
        for (int i = 0; i < 3; ++i) {
            // An empty caption means the button must be hidden.
            EXPECT_EQ(buttons[i]->isVisible(), *captions[i] != '\0') << l.style;
            if (*captions[i]) {
                EXPECT_EQ(buttons[i]->text(), QString::fromLatin1(captions[i]));
            }
        }
        EXPECT_EQ(w.Check1()->isVisible(), l.check);
        EXPECT_EQ(w.Check1()->text(), QStringLiteral("Don't Show This Message"));
        EXPECT_TRUE(buttons[l.focused - 1]->isDefault()) << l.style;
        EXPECT_EQ(w.focusWidget(), buttons[l.focused - 1]) << l.style;
        EXPECT_EQ(w.windowTitle(), QString(46, QLatin1Char(' ')) + QStringLiteral("Message "));
        // Each CR LF pair in the given text comes out as one newline.
        EXPECT_EQ(w.Text1()->toPlainText(), QStringLiteral("line 1\nline 2"));
        EXPECT_TRUE(w.windowHandle()->flags() & Qt::WindowStaysOnTopHint);
        w.hide();
    }
}

// Enter answers with the button that has the focus: the cautious one at first, any other once
// Tab has moved the focus there; on the check box Enter still answers with the cautious one.
TEST(FrmMsgWind, EnterPressesTheFocusedButton) {
    struct Case {
        qint16 style;
        int tabs; // Tab presses from the first focus
        qint16 answer;
    };
    // Tab order: check box (even styles), left, middle, right; hidden buttons are skipped.
    const Case cases[] = {
        {1, 0, 1}, {3, 0, 7}, {3, 1, 6}, {3, 2, 7}, {4, 1, 7}, {4, 2, 6}, {5, 0, 2}, {5, 1, 7},
        {5, 2, 6}, {6, 2, 2}, {6, 3, 6}, {7, 0, 2}, {7, 1, 1}, {8, 1, 2}, {8, 2, 1},
    };
    // Trace for style 4: focus starts on No. One Tab wraps to the check box, where Enter still
    // answers No (7). Two Tabs skip the hidden middle button and reach Yes (6).
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "style " << c.style << " tabs " << c.tabs);
        FrmMsgWind w(c.style, QStringLiteral("Text"));
        w.show();
        w.activateWindow();
        // Without an active window the focus widget would not be this window's, and the Tab and
        // Return clicks would miss it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        for (int k = 0; k < c.tabs; ++k)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_EQ(w.MsgAnswer(), c.answer);
        EXPECT_FALSE(w.isVisible());
    }
}

// Once the first click has answered, the other buttons are disabled, so the later No click cannot
// replace the Yes.
TEST(FrmMsgWind, SecondClickDoesNothing) {
    FrmMsgWind w(5, QStringLiteral("x"));
    w.show();
    w.Command1()->click();
    w.Command3()->click();
    EXPECT_EQ(w.MsgAnswer(), kMsgYes);
    EXPECT_FALSE(w.Command3()->isEnabled());
}

// The whole road through ShowMsgWind with the real window, shown modally.
TEST(ShowMsgWind, RealWindowSetsTheFlagAndFallsBackWhileOpen) {
    WidgetMessagePresenter presenter;
    MessageService messages(&presenter);
    QString nestedText;
    qint16 nestedAnswer = 0;
    // A zero-delay timer runs only once ShowMsgWind's modal loop is going, so the active modal
    // widget is the open FrmMsgWind and MsgStyle still holds its style.
    QTimer::singleShot(0, [&] {
        auto* w = qobject_cast<FrmMsgWind*>(QApplication::activeModalWidget());
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(messages.MsgStyle, 2);
        // A message asked for while this one is open goes to the system message box.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            nestedText = box->text();
            box->button(QMessageBox::Yes)->click();
        });
        nestedAnswer = messages.ShowMsgWind(4, QStringLiteral("nested"), 7);
        // Ticking the box before Okay sets flag position 15, which lands at index 14 because
        // positions count from 1.
        w->Check1()->setChecked(true);
        w->Command2()->click();
    });
    EXPECT_EQ(messages.ShowMsgWind(2, QStringLiteral("first"), 15), kMsgOkay);
    EXPECT_EQ(nestedText, QStringLiteral("nested"));
    EXPECT_EQ(nestedAnswer, kMsgYes);
    // MsgStyle goes back to 0 once the window has closed.
    EXPECT_EQ(messages.MsgStyle, 0);
    QString expected(100, QLatin1Char('0'));
    expected[14] = QLatin1Char('1');
    EXPECT_EQ(messages.MsgFlags, expected) << "the fallback never changes the flags";
}

// Position 0 sets no flag even when ticked; 100 sets the last of the 100 characters; an unticked
// answer leaves its position clear.
TEST(ShowMsgWind, FlagOnlyForAFlagPosition) {
    test::ScriptedPresenter presenter;
    MessageService messages(&presenter);
    presenter.answerNext(kMsgOkay, true);
    EXPECT_EQ(messages.ShowMsgWind(2, QStringLiteral("a"), 0), kMsgOkay);
    EXPECT_EQ(messages.MsgFlags, QString(100, QLatin1Char('0')));
    presenter.answerNext(kMsgYes, true);
    EXPECT_EQ(messages.ShowMsgWind(4, QStringLiteral("b"), 100), kMsgYes);
    EXPECT_TRUE(messages.suppressed(100));
    EXPECT_FALSE(messages.suppressed(99));
    presenter.answerNext(kMsgNo, false);
    EXPECT_EQ(messages.ShowMsgWind(4, QStringLiteral("c"), 7), kMsgNo);
    EXPECT_FALSE(messages.suppressed(7));
}
