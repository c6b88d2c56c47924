// The options window: loading, the pending copies and the save order, closing with and
// without the question, the back-up directory and browser choosers, the about mode.

#include "ui/dialogs/Form4.h"

#include "app/AppState.h"
#include "backup/BackupDirChoice.h"
#include "base/Messages.h"
#include "fs/FileIo.h"
#include "support/FakeSecretStore.h"
#include "support/ScriptedPresenter.h"
#include "unit/StoreFixtures.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace vqx;

namespace {

// Fixture for one options window over a fresh AppState in a temporary directory, with a scripted
// presenter that answers and records each message box. Members are built in declaration order, so
// keyring must stay above secrets, which is built with a reference to it.
struct Options {
    QTemporaryDir tmp;
    test::ScriptedPresenter presenter;
    AppState state;
    QPointer<Form4> form;
    test::FakeKeyring keyring;
    test::FakeSecretStore secrets{keyring};
    // Must be set before open(). While it stays false, open() installs no secret store, so the
    // window behaves as if no desktop keyring exists.
    bool withKeyring = false; // without one no keyring is available

    // Both message-flag strings start from the defaults, so no message starts switched off and
    // Check6 starts disabled. The browser name starts as the stored Windows default, which the
    // browser test expects to get back after returning to the default.
    Options() {
        state.paths = AppPaths::forAppData(tmp.filePath(QStringLiteral("prog")),
                                           tmp.filePath(QStringLiteral("data")));
        EXPECT_TRUE(makeOwnerDir(state.paths.appDataDir).ok());
        state.messages.setPresenter(&presenter);
        state.settings.MsgFlags = defaultMsgFlags();
        state.messages.MsgFlags = defaultMsgFlags();
        state.settings.BrowserExeName = QStringLiteral("iexplore.exe");
    }
    // The window may already have deleted itself. QPointer then gives null, and deleting null does
    // nothing.
    ~Options() { delete form.data(); }
    // Passing about as true opens the window in about mode. The secret store is installed between
    // construction and show().
    Form4& open(bool about = false) {
        form = new Form4(state, about);
        if (withKeyring)
            form->setSecretStore(&secrets);
        form->show();
        return *form;
    }
    // Looks a widget up by object name. A missing widget fails the test with its name but still
    // returns null to the caller.
    template <typename W> W* child(const char* name) const {
        W* w = form->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Shorthand for the many checkbox lookups. The tests below rely on this mapping: Check2 is
    // tips off, Check3 the tray icon, Check4 hidden usernames, Check5 remembering the password,
    // Check6 switched-off messages, Check9 the custom browser.
    QCheckBox* box(const char* name) const { return child<QCheckBox>(name); }
};

} // namespace

TEST(Form4, LoadsThePendingValuesAndForgetsAVanishedBackupDirectory) {
    Options o;
    o.state.settings.TipsOff = 0;
    o.state.settings.HideUsernames = 1;
    o.state.settings.TrayIconNext = 1;
    // A back-up directory that was never created. Opening the window clears the setting at once,
    // before any save or cancel.
    o.state.settings.BackupDir = o.tmp.filePath(QStringLiteral("gone"));
    Form4& f = o.open();
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Option Settings"));
    EXPECT_FALSE(o.box("Check2")->isChecked());
    EXPECT_TRUE(o.box("Check3")->isChecked());
    EXPECT_TRUE(o.box("Check4")->isChecked());
    EXPECT_FALSE(o.box("Check6")->isEnabled()); // no message is switched off
    EXPECT_FALSE(o.box("Check1")->isChecked());
    EXPECT_TRUE(o.state.settings.BackupDir.isEmpty()); // at once, whatever comes next
    EXPECT_EQ(o.child<QLineEdit>("Text2")->text(), QStringLiteral("Default Browser"));
    // Command5 picks the custom browser, so it stays disabled while Check9 is unchecked.
    EXPECT_FALSE(o.child<QPushButton>("Command5")->isEnabled());
    EXPECT_EQ(o.child<QPushButton>("Command2")->toolTip(),
              QStringLiteral("Disregard Any Settings Changes And Exit"));
    // The doubled ampersand is how Qt shows a literal "&" in a checkbox text.
    EXPECT_EQ(o.box("Check2")->text(), QStringLiteral("Don't Show Tips Over Buttons && Boxes"));

    // A second window with TipsOff set: every child widget must have an empty tooltip, and a
    // failure names the widget.
    Options off;
    off.state.settings.TipsOff = 1;
    Form4& quiet = off.open();
    for (QWidget* w : quiet.findChildren<QWidget*>())
        EXPECT_TRUE(w->toolTip().isEmpty()) << w->objectName().toStdString();
}

TEST(Form4, CancelAndEscapeDiscardTheTitleBarCloseAsks) {
    struct Case {
        const char* what;
        std::function<void(Options&)> close;
        // With 0, no reply is queued and no message may appear. Any other value is queued as the
        // reply to the save question that the title-bar close asks.
        qint16 answer; // 0: no question expected
        bool saved, closed;
    };
    const Case cases[] = {
        {"Cancel", [](Options& o) { o.form->Command2_Click(); }, 0, false, true},
        {"Escape", [](Options& o) { QTest::keyClick(o.form, Qt::Key_Escape); }, 0, false, true},
        {"title bar, Cancel", [](Options& o) { o.form->close(); }, kMsgCancel, false, false},
        {"title bar, No", [](Options& o) { o.form->close(); }, kMsgNo, false, true},
        {"title bar, Yes", [](Options& o) { o.form->close(); }, kMsgYes, true, true},
        {"Exit && Save", [](Options& o) { o.form->Command3_Click(); }, 0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Options o;
        o.open();
        // Makes one pending change, so the close has something to save or discard. HideUsernames
        // stays 0 unless the change is saved.
        o.box("Check4")->click(); // hide usernames
        if (c.answer)
            o.presenter.answerNext(c.answer);
        c.close(o);
        EXPECT_EQ(o.state.settings.HideUsernames, c.saved ? 1 : 0);
        EXPECT_EQ(o.presenter.shown.size(), c.answer ? 1u : 0u);
        if (c.answer) {
            // Style 5 is the style the save question is shown with, checked together with its
            // exact text.
            EXPECT_EQ(o.presenter.shown[0].style, 5);
            EXPECT_EQ(o.presenter.texts()[0],
                      QStringLiteral("\r\n\r\n\r\nDo You Want To Save The Changes You Made?"));
        }
        // On the Cancel answer the window stays open. In the other cases it may have been deleted,
        // so the QPointer null check comes first.
        EXPECT_EQ(o.form && o.form->isVisible(), !c.closed);
    }
}

TEST(Form4, SaveAppliesEveryPendingValueInOrder) {
    Options o;
    // Switching message 4 off enables Check6. Clicking Check6 and then saving puts the flags back
    // to the defaults.
    o.state.messages.MsgFlags[4] = QLatin1Char('1');
    Form4& f = o.open();
    QSignalSpy tips(&f, &Form4::tipsChanged);
    QSignalSpy names(&f, &Form4::hideUsernamesChanged);
    o.box("Check3")->click();
    o.box("Check2")->click();
    o.box("Check4")->click();
    ASSERT_TRUE(o.box("Check6")->isEnabled());
    o.box("Check6")->click();
    // A custom browser keeps the letter case of its path; the name looked for is lower case.
    const QString browser = o.tmp.filePath(QStringLiteral("Bin/MyBrowser"));
    // The directory must exist before putFile writes the dummy program into it.
    QDir().mkpath(o.tmp.filePath(QStringLiteral("Bin")));
    test::putFile(browser, "#!/bin/sh\n");
    // Check9 enables Command5. The reply Yes is for the question Command5 asks before it calls the
    // chooser, which here returns the dummy program.
    o.box("Check9")->click();
    f.setProgramChooser([&](const QString&) { return browser; });
    o.presenter.answerNext(kMsgYes);
    f.Command5_Click();
    // Command3 saves. Each changed value reaches the settings, and the tips and hide-usernames
    // signals fire exactly once each.
    f.Command3_Click();
    const Settings& s = o.state.settings;
    EXPECT_EQ(s.TrayIconNext, 1);
    EXPECT_EQ(s.TipsOff, 1);
    EXPECT_EQ(s.HideUsernames, 1);
    EXPECT_EQ(o.state.messages.MsgFlags, defaultMsgFlags());
    EXPECT_EQ(s.BrowserPath, browser);
    // The lower-cased file name: "MyBrowser" becomes "mybrowser", while BrowserPath keeps the
    // original case.
    EXPECT_EQ(s.BrowserExeName, QStringLiteral("mybrowser"));
    EXPECT_EQ(tips.count(), 1);
    EXPECT_EQ(names.count(), 1);
    // One question comes from Command5. The tray-icon note appears on saving because the tray
    // setting changed.
    ASSERT_EQ(o.presenter.shown.size(), 2u); // the browser question, the tray note
    EXPECT_TRUE(o.presenter.texts()[1].contains(QStringLiteral("Your New Tray Icon Setting")));
}

// The Windows texts name Internet Explorer; each names the browser the stored default stands
// for, in the same sentence, and the stored name stays the Windows one.
TEST(Form4, TheBrowserTextsNameTheBrowserTheDefaultMeans) {
    Options o;
    Form4& f = o.open();
    // The name of the browser the stored default stands for, put into Text2 and into every tooltip
    // and question below.
    f.setBrowserName(QStringLiteral("Chromium"));
    const QLineEdit* text2 = o.child<QLineEdit>("Text2");
    EXPECT_EQ(text2->text(), QStringLiteral("Chromium"));
    EXPECT_EQ(text2->toolTip(), QStringLiteral("Your Browser's .exe filename only (no path) (must "
                                               "be Chromium Type) (default = iexplore.exe)"));
    EXPECT_EQ(o.box("Check9")->toolTip(),
              QStringLiteral("Check To Enable Selecting A Custom Chromium Clone Browser (UnCheck "
                             "To Return To Chromium)"));
    EXPECT_EQ(o.child<QPushButton>("Command5")->toolTip(),
              QStringLiteral("Select or Change The .Exe File of The Custom Chromium Clone You Are "
                             "Using"));

    // The question before the chooser, and the note when "iexplore.exe" itself is chosen.
    const QString iexplore = o.tmp.filePath(QStringLiteral("iexplore.exe"));
    test::putFile(iexplore, "#!/bin/sh\n");
    // The chosen file is named iexplore.exe itself. After the confirmation, the window adds a note
    // that this is the default.
    o.box("Check9")->click();
    f.setProgramChooser([&](const QString&) { return iexplore; });
    o.presenter.answerNext(kMsgYes);
    f.Command5_Click();
    ASSERT_EQ(o.presenter.shown.size(), 2u);
    EXPECT_EQ(o.presenter.texts()[0],
              QStringLiteral("\r\nConfirm:\r\nYou Are Not Using Chromium,\r\nAnd You Want To "
                             "Select The Custom\r\nChromium Clone Browser You Are Using?\r\n"
                             "(browser must accept URL address as a command line argument to "
                             "work properly)"));
    EXPECT_TRUE(o.presenter.texts()[1].startsWith(
        QStringLiteral("\r\niexplore.exe is Chromium (The Default).\r\nAnd Selecting It")));
    // Unchecking Check9 brings Text2 back to the browser name. Saving then stores the Windows name
    // and an empty path.
    o.box("Check9")->click(); // back to the default
    EXPECT_EQ(text2->text(), QStringLiteral("Chromium"));
    f.Command3_Click();
    EXPECT_EQ(o.state.settings.BrowserExeName, QStringLiteral("iexplore.exe"));
    EXPECT_TRUE(o.state.settings.BrowserPath.isEmpty());
}

TEST(Form4, TheBackupDirectoryChooserRefusesTheStoreAndAsksBeforeClearingASet) {
    Options o;
    Form4& f = o.open();
    QString offered;
    f.setDirectoryChooser([&](const QString&) { return offered; });

    // Offering the application-data directory: the confirmation (style 4) is answered Yes, then
    // the refusal text that backupDirRefusal builds for these paths is shown, and Text1 stays
    // empty.
    offered = o.state.paths.appDataDir;
    o.presenter.answerNext(kMsgYes);
    f.Command4_Click();
    EXPECT_EQ(o.presenter.shown[0].style, 4);
    EXPECT_TRUE(o.presenter.texts()[0].startsWith(
        QStringLiteral("Confirm:\r\nDo You Want To Select A Back-Up")));
    EXPECT_EQ(o.presenter.texts()[1], backupDirRefusal(o.state.paths, offered));
    EXPECT_TRUE(o.child<QLineEdit>("Text1")->text().isEmpty());

    // A directory holding a whole set: the answer No keeps the set and takes the directory.
    offered = o.tmp.filePath(QStringLiteral("backup"));
    // A "Vellumark QX" directory and a VelFil.ini file make the offered directory count as holding
    // a set.
    QDir().mkpath(offered + QStringLiteral("/Vellumark QX"));
    test::putFile(offered + QStringLiteral("/VelFil.ini"), "set");
    o.presenter.answerNext(kMsgYes);
    f.Command4_Click();
    EXPECT_EQ(o.child<QLineEdit>("Text1")->text(), offered);
    // Taking a directory checks Check1.
    EXPECT_TRUE(o.box("Check1")->isChecked());
    // The reply No is for the question saving asks about the files already there. The directory is
    // kept, and VelFil.ini keeps its bytes.
    o.presenter.answerNext(kMsgNo);
    f.Command3_Click();
    EXPECT_EQ(o.state.settings.BackupDir, offered);
    EXPECT_EQ(test::fileBytes(offered + QStringLiteral("/VelFil.ini")), QByteArray("set"));
    EXPECT_EQ(o.presenter.texts().last(), backupDirHasFilesQuestion());
}

// No secret store is installed: checking Check5 is undone at once with the keyring message, and
// saving leaves NoPasswordPrompt at 0.
TEST(Form4, RememberingThePasswordIsRefusedWithoutAKeyring) {
    Options o;
    o.open();
    o.box("Check5")->click();
    EXPECT_FALSE(o.box("Check5")->isChecked());
    ASSERT_EQ(o.presenter.shown.size(), 1u);
    EXPECT_TRUE(o.presenter.texts()[0].contains(QStringLiteral("No Desktop Keyring")));
    o.form->Command3_Click();
    EXPECT_EQ(o.state.settings.NoPasswordPrompt, 0);
}

// With a keyring installed, the check is accepted and the keyring is only used on saving. In both
// cases the settings get only the placeholder, never the password. A failing keyring leaves the
// option at 0, stores no secret and shows one message.
TEST(Form4, RememberingThePasswordKeepsItInTheKeyringOrIsRefused) {
    struct Case {
        const char* why;
        bool failing;
        qint16 option;
        bool kept;
    };
    const Case cases[] = {
        {"the keyring takes the password", false, 1, true},
        {"the keyring cannot be reached", true, 0, false},
    };
    for (const Case& c : cases) {
        Options o;
        o.withKeyring = true;
        o.keyring.failing = c.failing;
        o.state.windowPassword = QStringLiteral("Window pw 7");
        o.open();
        o.box("Check5")->click();
        EXPECT_TRUE(o.box("Check5")->isChecked()) << c.why; // the keyring is asked on saving
        o.form->Command3_Click();
        EXPECT_EQ(o.state.settings.NoPasswordPrompt, c.option) << c.why;
        EXPECT_EQ(o.state.settings.RememberedPassword, kRememberedPlaceholder) << c.why;
        EXPECT_EQ(o.keyring.secret.has_value(), c.kept) << c.why;
        if (c.kept) {
            EXPECT_EQ(*o.keyring.secret, o.state.windowPassword);
            EXPECT_TRUE(o.presenter.shown.empty());
        } else {
            ASSERT_EQ(o.presenter.shown.size(), 1u) << c.why;
            EXPECT_TRUE(o.presenter.texts()[0].contains(QStringLiteral("No Desktop Keyring")));
        }
    }
}

// Turning the option off removes the secret exactly once on saving. The reminder that follows is
// answered No.
TEST(Form4, TurningTheOptionOffDeletesThePasswordFromTheKeyring) {
    Options o;
    o.withKeyring = true;
    o.keyring.secret = QStringLiteral("Window pw 7");
    o.state.windowPassword = *o.keyring.secret;
    o.state.settings.NoPasswordPrompt = 1;
    o.state.settings.RememberedPassword = kRememberedPlaceholder;
    o.open();
    ASSERT_TRUE(o.box("Check5")->isChecked());
    o.box("Check5")->click();
    o.presenter.answerNext(kMsgNo); // the reminder: no need to see the password
    o.form->Command3_Click();
    EXPECT_EQ(o.state.settings.NoPasswordPrompt, 0);
    EXPECT_FALSE(o.keyring.secret.has_value());
    EXPECT_EQ(o.keyring.removes, 1);
    ASSERT_EQ(o.presenter.shown.size(), 1u);
    EXPECT_TRUE(o.presenter.texts()[0].contains(QStringLiteral("Don't Forget Your Password")));
}

// About mode has its own title and a panel whose text holds "vs. ", and closing it asks no
// question.
TEST(Form4, AboutModeShowsTheVersionAndClosesWithoutAQuestion) {
    Options o;
    Form4& f = o.open(true);
    EXPECT_EQ(f.windowTitle(), QStringLiteral("About: Vellumark QX"));
    EXPECT_TRUE(o.child<QLabel>("aboutPanel")->text().contains(QStringLiteral("vs. ")));
    f.close();
    EXPECT_TRUE(o.presenter.shown.empty());
}
