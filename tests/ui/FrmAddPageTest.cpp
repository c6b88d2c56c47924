// The add-page window: what it shows at first activation, the hand-over at Okay, the closing
// rules (result 7, "Don't Show This Message"), the error label and the password mask.

#include "ui/dialogs/FrmAddPage.h"

#include "app/AppState.h"
#include "crypto/Ansi.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace vqx;

namespace {

// Builds a QString from UTF-8 text.
QString S(const char* s) {
    return QString::fromUtf8(s);
}

// The exact text expected with the local browser, trailing spaces included. "Firefox" here comes
// from setBrowserName in the fixture.
const QString kInstructions = S("1. If you are adding a new logon page from your\n"
                                "remote Firefox browser, uncheck the\n"
                                "-Local- checkbox in Vellumark window, now.\n"
                                "Then click the browser window to select it.\n"
                                " 2. If not done already, Navigate to the logon page\n"
                                "and enter your Username and Password in the\n"
                                "input text boxes on the login web page.\n"
                                "Do Not click the -Logon- or -Submit- button.\n"
                                "3. If you have had a problem adding this page,   \n"
                                " also, enter your Username and Password, \n"
                                "below, the same as in the logon web page.\n"
                                "4. Then Click -Okay- to add the new logon page.");

// Fixture that opens one add-page window over a fresh AppState and fills it by sending it its
// first activation.
struct AddPage {
    AppState state;
    QPointer<FrmAddPage> form;

    // AddPageResult starts at 0, so any other value afterwards was set by the window. sendEvent
    // delivers the activation synchronously, so the window is filled when the constructor returns.
    explicit AddPage(qint16 localBrowser = 1) {
        state.settings.LocalBrowser = localBrowser;
        state.AddPageResult = 0;
        form = new FrmAddPage(state);
        form->setBrowserName(S("Firefox")); // the desktop browser in use, named in the text
        form->show();
        // The first activation fills the window.
        QEvent activate(QEvent::WindowActivate);
        QApplication::sendEvent(form.data(), &activate);
    }
    // Null once the window has deleted itself, and deleting null does nothing.
    ~AddPage() { delete form.data(); }
    template <typename W> W* child(const char* name) const {
        W* w = form->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QString instructions() const { return child<QPlainTextEdit>("Text1")->toPlainText(); }
    // Label4 is the error label, shown while Okay has no browser to use.
    bool errorShown() const { return child<QLabel>("Label4")->isVisible(); }
    // A closed window deletes itself once the event loop gets to it.
    void destroyed() const { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

// Okay trims only the outer spaces: "  alice " becomes "alice" and " pa ss  " becomes "pa ss".
// CaptureWaiting is 1 while the window is open and drops to 0 once it closes, while the result
// stays 1.
TEST(FrmAddPage, LocalBrowserOkayHandsOverTheTrimmedBoxesAndStaysOpen) {
    AddPage w;
    EXPECT_EQ(w.form->windowTitle(), S("Vellumark QX - New Page"));
    EXPECT_EQ(w.state.CaptureWaiting, 1);
    EXPECT_EQ(w.child<QLineEdit>("Text2")->text(), S("(Vellumark Local Browser)"));
    EXPECT_EQ(w.instructions(), kInstructions);
    EXPECT_FALSE(w.errorShown());
    EXPECT_EQ(w.child<QLineEdit>("Text4")->echoMode(), QLineEdit::Password);

    QTest::keyClicks(w.child<QLineEdit>("Text3"), S("  alice "));
    QTest::keyClicks(w.child<QLineEdit>("Text4"), S(" pa ss  "));
    w.child<QPushButton>("Command1")->click();
    EXPECT_EQ(w.state.AddPageResult, 1);
    EXPECT_EQ(w.state.AddPageUser, S("alice"));
    EXPECT_EQ(w.state.AddPagePass, S("pa ss"));
    EXPECT_TRUE(w.form && w.form->isVisible()); // the capture closes it

    w.form->close();
    // The self-deletion only happens when the deferred delete is processed. After that the
    // QPointer is null.
    w.destroyed();
    EXPECT_TRUE(w.form.isNull());
    EXPECT_EQ(w.state.AddPageResult, 1);
    EXPECT_EQ(w.state.CaptureWaiting, 0);
}

// The capture wipes the password it was handed; the box keeps what was typed for another try.
// Closing empties the box so that neither its buffer nor its undo history keeps the password.
TEST(FrmAddPage, ThePasswordHandedOverIsACopyAndClosingLeavesNothingToUndo) {
    AddPage w;
    auto* box = w.child<QLineEdit>("Text4");
    w.form->Label_ShowPassword_Click(); // shown: undo works in a box that shows its text
    QTest::keyClicks(box, S("pw9"));
    w.child<QPushButton>("Command1")->click();
    ASSERT_EQ(w.state.AddPagePass, S("pw9"));
    wipe(w.state.AddPagePass); // what the capture does with it
    EXPECT_EQ(box->text(), S("pw9"));

    w.child<QPushButton>("Command1")->click(); // another try, then the window goes
    const QString handedOver = w.state.AddPagePass;
    const QString held = box->text(); // shares the box's buffer
    // Closing overwrites the box's buffer in place. held shares that buffer and ends as three null
    // characters, while the value from the second Okay is a separate copy and still reads "pw9".
    w.form->close();
    EXPECT_EQ(handedOver, S("pw9"));
    EXPECT_EQ(held, QString(3, QChar(0))); // overwritten where the box held it
    EXPECT_TRUE(box->text().isEmpty());
    // Emptying the box also drops its undo history, so undo cannot bring the password back.
    EXPECT_FALSE(box->isUndoAvailable());
    box->undo();
    EXPECT_TRUE(box->text().isEmpty());
}

TEST(FrmAddPage, AWindowNeverActivatedIsReadyForOkayWithTheLocalBrowser) {
    // A window manager that prevents focus stealing never activates the window.
    AppState state;
    state.settings.LocalBrowser = 1;
    state.AddPageResult = 0;
    QPointer<FrmAddPage> form = new FrmAddPage(state);
    form->setBrowserName(S("Firefox"));
    // The window is shown but never activated, so no activation event fills it. Text2 still shows
    // the local browser, Okay still succeeds, and the instructions are in place afterwards.
    form->setAttribute(Qt::WA_ShowWithoutActivating);
    form->show();
    EXPECT_EQ(form->findChild<QLineEdit*>(S("Text2"))->text(), S("(Vellumark Local Browser)"));
    form->findChild<QPushButton*>(S("Command1"))->click();
    EXPECT_EQ(state.AddPageResult, 1);
    EXPECT_EQ(form->findChild<QPlainTextEdit*>(S("Text1"))->toPlainText(), kInstructions);
    delete form.data();
}

TEST(FrmAddPage, OkayWithoutASelectedBrowserShowsTheErrorUntilTheUserTypes) {
    // With LocalBrowser 0, Text2 starts empty and Okay is refused: the result stays 0, and the
    // error label and the select-the-browser text appear.
    AddPage w(0);
    EXPECT_TRUE(w.child<QLineEdit>("Text2")->text().isEmpty());
    w.child<QPushButton>("Command1")->click();
    EXPECT_EQ(w.state.AddPageResult, 0);
    EXPECT_TRUE(w.errorShown());
    EXPECT_EQ(w.instructions(), S("\n\nClick The Browser Window To Select It.\n\n"
                                  "It's Title  Bar Text  Should Then Appear\n"
                                  "In The -Selected Browser- Box, Below."));
    // Typing into the username box hides the error label.
    QTest::keyClicks(w.child<QLineEdit>("Text3"), S("a"));
    EXPECT_FALSE(w.errorShown());

    // A capture's problem text shows the label again; a selected browser hides it.
    w.form->showProblem(S("- Problem - \r\nline two"));
    EXPECT_TRUE(w.errorShown());
    // The problem text is shown with its "\r\n" turned into "\n".
    EXPECT_EQ(w.instructions(), S("- Problem - \nline two"));
    // A selected browser hides the label and lets Okay succeed.
    w.form->setSelectedBrowser(S("Bank - Chromium"));
    EXPECT_FALSE(w.errorShown());
    w.child<QPushButton>("Command1")->click();
    EXPECT_EQ(w.state.AddPageResult, 1);
}

// Cancel and the title-bar close both give up with result 7, but after an Okay the result stays 1.
// A checked Check2 sets message flag 17 to '1'.
TEST(FrmAddPage, ClosingGivesUpAndDontShowSwitchesTheWindowOff) {
    struct Case {
        const char* what;
        bool cancelButton;
        bool dontShow;
        bool okayFirst;
        qint16 result;
    } const cases[] = {
        {"Cancel", true, false, false, 7},
        {"title bar close", false, false, false, 7},
        {"don't show, then Okay", false, true, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AddPage w;
        if (c.dontShow)
            w.child<QCheckBox>("Check2")->click();
        if (c.okayFirst)
            w.child<QPushButton>("Command1")->click();
        if (c.cancelButton)
            w.child<QPushButton>("Command2")->click();
        else
            w.form->close();
        // Processes the deferred delete so that the window is actually gone before the checks.
        w.destroyed();
        EXPECT_TRUE(w.form.isNull());
        EXPECT_EQ(w.state.AddPageResult, c.result);
        EXPECT_EQ(w.state.CaptureWaiting, 0);
        EXPECT_EQ(w.state.messages.MsgFlags.at(17),
                  c.dontShow ? QLatin1Char('1') : QLatin1Char('0'));
    }
}

TEST(FrmAddPage, ShowPasswordLabelTogglesTheMaskAndTipsFollowTheSetting) {
    AddPage w;
    auto* box = w.child<QLineEdit>("Text4");
    // Each click on Label7 switches the box between plain and masked text.
    QTest::mouseClick(w.child<QLabel>("Label7"), Qt::LeftButton);
    EXPECT_EQ(box->echoMode(), QLineEdit::Normal);
    QTest::mouseClick(w.child<QLabel>("Label7"), Qt::LeftButton);
    EXPECT_EQ(box->echoMode(), QLineEdit::Password);
    EXPECT_EQ(box->font().family(), S("Arial Black"));
    EXPECT_EQ(w.child<QLabel>("Label7")->toolTip(), S("Hold Mouse Down To Show Password"));
    EXPECT_EQ(w.child<QLineEdit>("Text2")->toolTip(),
              S("Window Title Of Currently Selected Browser"));

    // A window with TipsOff set, activated without being shown: each listed widget must have an
    // empty tooltip.
    AppState state;
    state.settings.TipsOff = 1;
    QPointer<FrmAddPage> off = new FrmAddPage(state);
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(off.data(), &activate);
    for (const char* name : {"Command1", "Command2", "Text3", "Text4", "Check1", "Label7", "Text2"})
        EXPECT_TRUE(off->findChild<QWidget*>(QString::fromLatin1(name))->toolTip().isEmpty())
            << name;
    delete off.data();
}

// Check1 writes AddPageKeyboard at each click, without Okay. A window created with the setting at
// 1 shows the box checked after activation.
TEST(FrmAddPage, KeyboardBoxIsKeptWithTheSettings) {
    AddPage w;
    auto* box = w.child<QCheckBox>("Check1");
    EXPECT_FALSE(box->isChecked());
    box->click();
    EXPECT_EQ(w.state.settings.AddPageKeyboard, 1);
    box->click();
    EXPECT_EQ(w.state.settings.AddPageKeyboard, 0);

    AppState state;
    state.settings.AddPageKeyboard = 1;
    QPointer<FrmAddPage> on = new FrmAddPage(state);
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(on.data(), &activate);
    EXPECT_TRUE(on->findChild<QCheckBox*>(S("Check1"))->isChecked());
    delete on.data();
}

} // namespace
