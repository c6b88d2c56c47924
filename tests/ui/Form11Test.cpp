/*
 * Exercises the main window through a real store in a temporary directory. Each test builds a
 * Window fixture, which writes a password record, and may adjust settings or attach a fake
 * keyring. It then calls open() and drives the form with simulated keys, mouse clicks and emitted
 * signals. Messages the app would pop up are collected by a scripted presenter, so an empty
 * presenter.shown means no message was raised. Children are found by object name, so renaming a
 * widget in the form breaks these lookups. Calls must keep the order: construct Window, adjust
 * state, open(), then unlock() before anything that needs the tree or list.
 */
#include "ui/main/Form11.h"
#include "app/AppState.h"
#include "base/Module1.h"
#include "base/OleDate.h"
#include "base/PasswordRecord.h"
#include "fs/FileIo.h"
#include "platform/SecretClipboard.h"
#include "platform/Twips.h"
#include "store/FolderList.h"
#include "support/FakeSecretStore.h"
#include "support/ScriptedPresenter.h"
#include "ui/main/StatusBar.h"

#include <QCheckBox>
#include <QDir>
#include <QFontDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

using namespace vqx;

namespace {

// The password the fixture writes into the password file; tests type it to unlock, and variants of
// it must be refused.
const QString kPassword = QStringLiteral("Secret 1");

// A store on disk (settings, password file, data root) and the main window over it.
struct Window {
    // Declared first, so it is destroyed last: the form's close in the destructor still writes its
    // settings into an existing directory.
    QTemporaryDir tmp;
    // Takes the place of message boxes; each message is appended to shown, which tests count and
    // search.
    test::ScriptedPresenter presenter;
    AppState state;
    test::FakeKeyring keyring;
    // Read only by open(), so it must be set before open() is called.
    bool withKeyring = false; // without one no keyring is available
    // Stays null until open(); the destructor checks it before closing.
    std::unique_ptr<Form11> form;

    // Paths are set first because both the data root creation and the password file write depend
    // on them. StartState 2 keeps the window off the first-start path, which
    // FirstStartTakesTheDefaultSize reaches with 0.
    explicit Window(const QString& password = kPassword) {
        state.paths = AppPaths::forAppData(tmp.path(), tmp.filePath(QStringLiteral("data")));
        EXPECT_TRUE(makeOwnerDir(state.paths.dataRoot).ok());
        state.messages.setPresenter(&presenter);
        state.settings.StartState = 2;
        state.settings.MsgFlags = defaultMsgFlags();
        CryptSession session(state.crypt);
        // The record is made from the given password and kDefaultCheckValue; after a successful
        // unlock, state.checkValue must equal that value.
        EXPECT_TRUE(PasswordRecord::make(state.crypt, password, kDefaultCheckValue)
                        .writeFile(state.paths.passwordFile)
                        .ok());
    }
    // Closing runs the form's close handling, which writes the settings file, so tests that never
    // close still produce one.
    ~Window() {
        if (form)
            form->close();
    }

    // The form reads state when it is constructed, so all settings edits must come before this
    // call. The secret store is attached before the first activation because a remembered password
    // is tried at that point.
    Form11& open() {
        form = std::make_unique<Form11>(state);
        if (withKeyring)
            form->setSecretStore(std::make_unique<test::FakeSecretStore>(keyring));
        form->show();
        form->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        form->Form_Activate(); // the first activation, also where none is reported
        return *form;
    }
    // Finds a descendant by object name; a failed lookup is reported with the name that was
    // missing.
    template <typename W> W* child(const char* name) const {
        W* w = form->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QLineEdit* passwordBox() const { return child<QLineEdit>("Text4"); }
    // Judges visibility relative to the form, so the check does not depend on whether the
    // top-level window is exposed.
    bool shown(const char* name) const { return child<QWidget>(name)->isVisibleTo(form.get()); }

    // Clears the box first, so text left from an earlier try is not joined to the new one. Return
    // then submits the entry through the box's own key handling.
    void type(const QString& text) {
        passwordBox()->clear();
        QTest::keyClicks(passwordBox(), text);
        QTest::keyClick(passwordBox(), Qt::Key_Return);
    }
    // An ASSERT inside a helper returns only from the helper; the calling test goes on running.
    void unlock() {
        type(kPassword);
        ASSERT_TRUE(state.unlocked);
    }
    // Clicks two pixels in from the widget's top left corner, so even small widgets receive the
    // click.
    void click(const char* name, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseClick(child<QWidget>(name), button, {}, QPoint(2, 2));
    }
    // Reads the settings back from disk, so tests compare what was actually written at close
    // rather than the copy in memory.
    Settings settingsOnDisk() const { return Settings::readFile(state.paths.settingsFile).value(); }
};

} // namespace

// Checks the lock screen before any unlock, then what unlocking loads: the folder tree and the
// root folder's list.
TEST(Form11, OpensLockedAndUnlocksWithTheRightPassword) {
    Window w;
    LinksRecord set;
    set.title = QStringLiteral("Bank");
    set.url = QStringLiteral("https://bank.example/");
    // The record is encrypted with kPassword and stored before the window opens, so it can only
    // appear in the list after the unlock has read it.
    ASSERT_TRUE(appendRecord(w.state.paths.dataRoot, set, w.state.crypt, kPassword).ok());
    ASSERT_TRUE(makeOwnerDir(w.state.paths.dataRoot + QStringLiteral("/Shops")).ok());
    Form11& form = w.open();
    EXPECT_EQ(form.treeView()->topLevelItemCount(), 0); // nothing is read before the unlock
    EXPECT_TRUE(w.shown("Picture2"));
    EXPECT_TRUE(w.shown("Picture1"));
    EXPECT_EQ(w.child<QWidget>("Picture2")->geometry(), form.rect()); // covers everything
    EXPECT_TRUE(w.passwordBox()->hasFocus());
    EXPECT_EQ(w.passwordBox()->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(w.shown("Image1")); // not the default password: the plain picture
    EXPECT_TRUE(w.shown("Image2"));

    // Two spaces before the password and one after: the unlock still succeeds, so surrounding
    // whitespace is trimmed before the check.
    w.type(QStringLiteral("  ") + kPassword + QStringLiteral(" "));
    EXPECT_TRUE(w.state.unlocked);
    EXPECT_EQ(w.state.windowPassword, kPassword);
    EXPECT_EQ(w.state.checkValue, kDefaultCheckValue);
    EXPECT_TRUE(w.passwordBox()->text().isEmpty()); // the typed password is gone
    EXPECT_FALSE(w.shown("Picture2"));
    EXPECT_FALSE(w.shown("Picture1"));
    EXPECT_TRUE(w.presenter.shown.empty());
    // The tree was built and chose the root folder, whose list was loaded.
    ASSERT_EQ(form.treeView()->topLevelItemCount(), 1);
    // The single child is the Shops folder created above.
    EXPECT_EQ(form.treeView()->topLevelItem(0)->childCount(), 1);
    EXPECT_EQ(form.listView()->folderDir(), w.state.paths.dataRoot);
    ASSERT_EQ(form.listView()->rows().size(), 1u);
    EXPECT_EQ(form.listView()->rows()[0].text, QStringLiteral("Bank"));
}

// Each wrong try must add exactly one message that carries the running count. The window stays
// visible for tries 1 to 4 and closes at the fifth.
TEST(Form11, FifthWrongPasswordClosesTheWindow) {
    Window w;
    Form11& form = w.open();
    for (int n = 1; n <= 5; ++n) {
        w.type(QStringLiteral("secret 1")); // case counts
        ASSERT_EQ(w.presenter.shown.size(), size_t(n));
        EXPECT_TRUE(w.presenter.shown.back().text.contains(
            QStringLiteral("Bad Pass Count = %1\r\n").arg(n)));
        // For n = 4 this expects visible; for n = 5 it expects hidden.
        EXPECT_EQ(form.isVisible(), n < 5) << n;
        EXPECT_FALSE(w.state.unlocked);
    }
    // The count is still readable after the close; it was not reset.
    EXPECT_EQ(form.unlock().BadPassCount, 5);
    // Closing wrote the settings, as every close does.
    EXPECT_EQ(FileMissing(w.state.paths.settingsFile), 0);
}

// With the default password stored, the hint picture Image1 replaces Image2. Double-clicking the
// hint fills the box, and Command3 (the enter button) unlocks with it.
TEST(Form11, DefaultPasswordHintPutsThePasswordInTheBox) {
    Window w(kDefaultWindowPassword);
    w.open();
    ASSERT_TRUE(w.shown("Image1"));
    EXPECT_FALSE(w.shown("Image2"));
    QTest::mouseDClick(w.child<QWidget>("Image1"), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(w.passwordBox()->text(), kDefaultWindowPassword);
    w.click("Command3");
    EXPECT_TRUE(w.state.unlocked);
    EXPECT_EQ(w.state.windowPassword, kDefaultWindowPassword);
}

// NoPasswordPrompt together with the placeholder makes the form fetch the real password from the
// keyring during the first activation in open(), so nothing is typed.
TEST(Form11, RememberedPasswordFromTheKeyringUnlocksAtFirstActivation) {
    Window w;
    w.withKeyring = true;
    w.keyring.secret = kPassword;
    w.state.settings.NoPasswordPrompt = 1;
    w.state.settings.RememberedPassword = kRememberedPlaceholder;
    w.open();
    EXPECT_TRUE(w.state.unlocked);
    EXPECT_EQ(w.state.windowPassword, kPassword);
    EXPECT_FALSE(w.shown("Picture1"));
    EXPECT_TRUE(w.presenter.shown.empty());
}

// Covers three ways the keyring can fail to supply a password. In each case the prompt stays up
// with an empty box and no message, and a typed password still unlocks.
TEST(Form11, AnUnreadableKeyringFallsBackToThePasswordPrompt) {
    struct Case {
        const char* why;
        bool withKeyring, failing;
    };
    const Case cases[] = {
        {"no keyring", false, false},
        {"no password kept", true, false},
        {"keyring unreachable", true, true},
    };
    for (const Case& c : cases) {
        // A fresh Window per case, so no state or file carries over between cases.
        Window w;
        w.withKeyring = c.withKeyring;
        w.keyring.failing = c.failing;
        w.state.settings.NoPasswordPrompt = 1;
        w.state.settings.RememberedPassword = kRememberedPlaceholder;
        w.open();
        EXPECT_FALSE(w.state.unlocked) << c.why;
        EXPECT_TRUE(w.shown("Picture1")) << c.why;
        EXPECT_TRUE(w.passwordBox()->text().isEmpty()) << c.why;
        EXPECT_TRUE(w.presenter.shown.empty()) << c.why; // no wrong-password message
        w.passwordBox()->setText(kPassword);
        w.click("Command3");
        EXPECT_TRUE(w.state.unlocked) << c.why;
    }
}

TEST(Form11, RightButtonOnEnterShowsAndHidesTheTypedText) {
    Window w;
    // For example, 14 points in password mode becomes 12 points once the text is shown plainly.
    w.state.settings.fontSize = 14; // plain text keeps to 12 points
    w.open();
    QLineEdit* box = w.passwordBox();
    ASSERT_EQ(box->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(box->font().bold());
    // The right button on the enter button flips the echo mode each time and never submits.
    w.click("Command3", Qt::RightButton);
    EXPECT_EQ(box->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(box->font().pointSizeF(), 12);
    w.click("Command3", Qt::RightButton);
    EXPECT_EQ(box->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(w.state.unlocked); // the right button does not unlock
    EXPECT_TRUE(w.presenter.shown.empty());
}

// While locked, neither the cover toggle (Image3) nor the picture on the cover (Image4) changes
// anything. After unlocking, the cover hides only the list area.
TEST(Form11, CoverToggleIsRefusedWhileLocked) {
    Window w;
    Form11& form = w.open();
    w.click("Image3");
    w.click("Image4");
    EXPECT_TRUE(w.shown("Picture2"));
    EXPECT_TRUE(w.shown("Picture1"));

    w.unlock();
    w.click("Image3"); // cover the list
    ASSERT_TRUE(w.shown("Picture2"));
    const QRect cover = w.child<QWidget>("Picture2")->geometry();
    // The cover starts 60 twips from the left edge, level with the list's top, and is narrower
    // than the window.
    EXPECT_EQ(cover.left(), twipsToPx(60, &form));
    EXPECT_EQ(cover.top(), form.listView()->geometry().top());
    EXPECT_LT(cover.width(), form.width());
    w.click("Image4"); // the picture on the cover uncovers
    EXPECT_FALSE(w.shown("Picture2"));
    w.click("Image3");
    w.click("Image3"); // the toggle uncovers too
    EXPECT_FALSE(w.shown("Picture2"));
}

TEST(Form11, ViewSwitchBetweenListAndBrowser) {
    Window w;
    Form11& form = w.open();
    w.unlock();
    QWidget* panel = w.child<QWidget>("Picture4");
    // Encodes the visibility of Check1, Check4, Check6 and Check5 as four digits: "1100" in the
    // list view, "0011" in the browser view.
    auto boxes = [&] {
        return QString::fromLatin1("%1%2%3%4")
            .arg(int(w.shown("Check1")))
            .arg(int(w.shown("Check4")))
            .arg(int(w.shown("Check6")))
            .arg(int(w.shown("Check5")));
    };
    // Picture4, the browser panel, is parked beyond the window's right edge while the list is
    // shown.
    EXPECT_GT(panel->x(), form.width()); // out of sight in the list view
    EXPECT_EQ(boxes(), QStringLiteral("1100"));

    // Label1 switches views, and its text names the view it would switch to next.
    w.click("Label1");
    EXPECT_EQ(form.listShown(), 0);
    EXPECT_EQ(panel->x(), twipsToPx(60, &form));
    EXPECT_FALSE(w.shown("TreeView1"));
    EXPECT_FALSE(w.shown("ListView1"));
    EXPECT_EQ(w.child<QLabel>("Label1")->text(), QStringLiteral("list-view"));
    EXPECT_EQ(boxes(), QStringLiteral("0011"));

    form.resize(form.width() + 40, form.height()); // the browser view survives a resize
    EXPECT_EQ(panel->x(), twipsToPx(60, &form));

    w.click("Label1");
    EXPECT_EQ(form.listShown(), 1);
    EXPECT_TRUE(w.shown("ListView1"));
    EXPECT_EQ(w.child<QLabel>("Label1")->text(), QStringLiteral("browser"));
    EXPECT_EQ(boxes(), QStringLiteral("1100"));

    // "Close" also returns to the list, and empties status panel 2 half a second later.
    w.click("Label1");
    auto* status = w.child<StatusBar>("StatusBar1");
    status->setPanelText(2, QStringLiteral("page status"));
    // Command2 is the browser view's close button. The wait of up to 3 seconds allows for the
    // half-second delay before panel 2 is emptied.
    w.child<QPushButton>("Command2")->click();
    EXPECT_EQ(form.listShown(), 1);
    EXPECT_GT(panel->x(), form.width());
    EXPECT_TRUE(QTest::qWaitFor([&] { return status->panelText(2).isEmpty(); }, 3000));
}

// Checks that a splitter drag, a menu change and the window's outer geometry are all written at
// close.
TEST(Form11, SettingsAreWrittenAtClose) {
    Window w;
    w.state.settings.LeftPaneWidth = 2730;
    w.state.settings.ListMode = 0;
    Form11& form = w.open();
    w.unlock();
    form.resize(700, 500);
    form.move(30, 40);

    // Drag the splitter 20 pixels to the right.
    QWidget* strip = w.child<QWidget>("Label5");
    QTest::mousePress(strip, Qt::LeftButton, {}, QPoint(1, 20));
    // Built by hand so that the move carries the left button as held, as it would be in the middle
    // of a real drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(21, 20), strip->mapToGlobal(QPointF(21, 20)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(strip, &move);
    EXPECT_TRUE(w.shown("Picture5")); // the drag bar shows while dragging
    QTest::mouseRelease(strip, Qt::LeftButton, {}, QPoint(21, 20));
    EXPECT_FALSE(w.shown("Picture5"));
    // The pane grows by 20 pixels converted to twips; the tolerance of 1 allows for rounding in
    // the conversion.
    const double expectPane = 2730 + pxToTwips(20, &form);
    EXPECT_NEAR(form.leftPaneWidth(), expectPane, 1);

    // Switch the list to the simple view through the main menu.
    QAction* detailed = form.mainMenu()->findChild<QAction*>(QStringLiteral("mnu2LvView"));
    ASSERT_TRUE(detailed->isChecked());
    // Triggering the checked "Detailed List" action unchecks it and switches the list to mode 1,
    // the simple view.
    detailed->trigger();
    EXPECT_FALSE(detailed->isChecked());
    EXPECT_EQ(form.listView()->listMode(), 1);

    // Taken before the close. The stored window values are the outer frame in twips, in the order
    // x, y, width, height.
    const QRect outer = form.frameGeometry();
    form.close();
    const Settings s = w.settingsOnDisk();
    EXPECT_NEAR(s.LeftPaneWidth, expectPane, 1);
    EXPECT_EQ(s.ListMode, 1);
    EXPECT_NEAR(s.window[0], pxToTwips(outer.x(), &form), 1);
    EXPECT_NEAR(s.window[1], pxToTwips(outer.y(), &form), 1);
    EXPECT_NEAR(s.window[2], pxToTwips(outer.width(), &form), 1);
    EXPECT_NEAR(s.window[3], pxToTwips(outer.height(), &form), 1);
}

// A directory occupies the settings path, so the write fails even for root, whose permissions
// would not stop it. Exactly one message of style 1 must name the failure and end with the
// (SavSetts) tag.
TEST(Form11, FailedSettingsWriteIsReported) {
    Window w;
    Form11& form = w.open();
    // A directory where the settings file should go: the write fails, also for root.
    ASSERT_TRUE(QDir().mkpath(w.state.paths.settingsFile));
    form.close();
    ASSERT_EQ(w.presenter.shown.size(), 1u);
    EXPECT_EQ(w.presenter.shown[0].style, 1);
    EXPECT_TRUE(w.presenter.shown[0].text.contains(QStringLiteral("Unable To Save Your Settings")));
    EXPECT_TRUE(w.presenter.shown[0].text.endsWith(QStringLiteral("(SavSetts).")));
    // DirMissing gives 0 here: the directory is still in place.
    EXPECT_EQ(DirMissing(w.state.paths.settingsFile), 0) << "nothing was put in its place";
}

TEST(Form11, StoredWindowAndSplitComeBack) {
    Window w;
    // Outer x, y, width and height in twips.
    w.state.settings.window = {900, 1200, 9000, 6000};
    w.state.settings.LeftPaneWidth = 3000;
    Form11& form = w.open();
    // The stored size is the outer one, frame included.
    EXPECT_EQ(form.frameGeometry().size(), QSize(twipsToPx(9000, &form), twipsToPx(6000, &form)));
    EXPECT_EQ(form.frameGeometry().topLeft(),
              QPoint(twipsToPx(900, &form), twipsToPx(1200, &form)));
    EXPECT_EQ(form.leftPaneWidth(), 3000);
    // The tree is 180 twips narrower than the pane: for 3000, a width of 2820 twips converted to
    // pixels.
    EXPECT_EQ(form.treeView()->width(), twipsToPx(3000 - 180, &form));
    EXPECT_EQ(form.minimumSize(),
              QSize(twipsToPx(kMinOuterWidth, &form), twipsToPx(kMinOuterHeight, &form)));
}

// Start state 0 and a last run far in the past: the window takes the default size of 9450 by 7080
// twips, the caption carries no last-run text, and LastRun is moved up to the present.
TEST(Form11, FirstStartTakesTheDefaultSize) {
    Window w;
    w.state.settings.StartState = 0;
    // Thirty years back, which the caption treats as no usable last run.
    w.state.settings.LastRun = toOleDate(QDateTime::currentDateTime().addYears(-30));
    Form11& form = w.open();
    EXPECT_EQ(form.size(), QSize(twipsToPx(9450, &form), twipsToPx(7080, &form)));
    // Start state 0 became 1 at load; the first activation made it 2 and showed the hint.
    EXPECT_EQ(w.state.settings.StartState, 2);
    EXPECT_TRUE(w.shown("Image1"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Vellumark QX")); // a run 30 years back
    EXPECT_GT(w.state.settings.LastRun, toOleDate(QDateTime::currentDateTime().addDays(-1)));
}

TEST(Form11, CaptionNamesTheLastRun) {
    Window w;
    w.state.settings.LastRun = toOleDate(QDateTime(QDate(2025, 3, 7), QTime(14, 5, 9)));
    Form11& form = w.open();
    EXPECT_TRUE(form.windowTitle().startsWith(QStringLiteral("Vellumark QX - last run: ")));
    // Either form is accepted, so the check holds across locale time formats.
    EXPECT_TRUE(form.windowTitle().contains(QStringLiteral("05:09")) ||
                form.windowTitle().contains(QStringLiteral("5:09")));
}

// Fixes the main menu's order, captions and enabled states, then checks where the menu pops up.
TEST(Form11, MainMenuItemsAndCaptions) {
    Window w;
    Form11& form = w.open();
    struct Item {
        const char* name;
        const char* caption;
        bool enabled;
    };
    const Item items[] = {
        {"mnu2EnterItems", "&Enter Items Window", true},
        {"mnu2VirtualKeys", "&Glyphpad (on screen keyboard)", true},
        {"mnu2ApSettings", "&Option Settings Window", true},
        {"mnu2LvView", "View - &Detailed List", true},
        {"mnu2Font", "&Text Fonts", true},
        {"mnu2BUfiles", "&Back-Up Your Links Files", true},
        {"mnu2BURestore", "&Restore w/ Back-Up Files", true},
        {"mnu2BUundo", "&Undo Previous Restore", false}, // hidden (and so disabled) until a restore
        {"mnu2SecuUpdates", "Upgrades && &Security Alerts", true},
        {"mnu2About", "&About", true},
        {"mnu2Help", "&Help", true},
    };
    QStringList order;
    for (QAction* a : form.mainMenu()->actions())
        order << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
    EXPECT_EQ(
        order.join(' '),
        QStringLiteral("mnu2Lock - mnu2EnterItems mnu2VirtualKeys mnu2ApSettings - mnu2LvView "
                       "mnu2Font - mnu2BUfiles mnu2BURestore mnu2BUundo mnu2Import "
                       "mnu2Export - mnu2SecuUpdates mnu2About mnu2Help"));
    EXPECT_EQ(form.mainMenu()->findChild<QAction*>(QStringLiteral("mnu2Import"))->text(),
              QString::fromUtf8("Import\u2026"));
    EXPECT_EQ(form.mainMenu()->findChild<QAction*>(QStringLiteral("mnu2Export"))->text(),
              QString::fromUtf8("Export\u2026"));
    for (const Item& i : items) {
        auto* a = form.mainMenu()->findChild<QAction*>(QString::fromLatin1(i.name));
        ASSERT_NE(a, nullptr) << i.name;
        EXPECT_EQ(a->text(), QString::fromLatin1(i.caption));
        EXPECT_EQ(a->isEnabled(), i.enabled) << i.name;
    }
    EXPECT_FALSE(form.mainMenu()->findChild<QAction*>(QStringLiteral("mnu2BUundo"))->isVisible());

    // The menu opens just below the button's lower left corner.
    w.unlock();
    auto* button = w.child<QPushButton>("Command6");
    button->click();
    // The wait gives the menu time to appear after click() has returned.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.mainMenu()->isVisible(); }, 2000));
    EXPECT_EQ(form.mainMenu()->pos(), button->mapToGlobal(QPoint(0, button->height())));
    // Hidden so that the open popup does not outlive the test.
    form.mainMenu()->hide();
}

TEST(Form11, TextFontsSetsTheListFont) {
    Window w;
    w.state.settings.fontName = QStringLiteral("DejaVu Serif");
    w.state.settings.fontSize = 10;
    Form11& form = w.open();
    w.unlock();
    QFont offered;
    // Queued, so it runs inside the modal font dialog's event loop, which mnu2Font_Click blocks in
    // until the dialog is accepted. An ASSERT in here returns only from the lambda.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFontDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        offered = dialog->currentFont();
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setPointSizeF(14);
        f.setBold(true);
        dialog->setCurrentFont(f);
        dialog->accept();
    });
    form.mnu2Font_Click();
    // The dialog offered the list font in force.
    EXPECT_EQ(offered.family(), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(offered.pointSizeF(), 10);
    EXPECT_EQ(w.state.settings.fontName, QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(w.state.settings.fontSize, 14);
    EXPECT_NE(w.state.settings.fontBold, 0);
    EXPECT_EQ(form.listView()->font().family(), QStringLiteral("DejaVu Sans"));
    EXPECT_TRUE(form.treeView()->font().bold());
    EXPECT_EQ(form.treeView()->font().pointSizeF(), 14);
    // The address box, Text2, is capped at 12 points, like the plain password text.
    EXPECT_EQ(w.child<QLineEdit>("Text2")->font().pointSizeF(), 12); // the address box stops at 12
}

// Each check box writes its setting as soon as it is clicked. The focus marker follows the focused
// box, and the browser view has boxes of its own.
TEST(Form11, BottomRowCheckBoxesWriteTheSettings) {
    Window w;
    w.state.settings.AllowPopups = 1;
    Form11& form = w.open();
    w.unlock();
    EXPECT_TRUE(w.child<QCheckBox>("Check5")->isChecked());
    w.child<QCheckBox>("Check2")->click();
    EXPECT_EQ(w.state.settings.OnTop, 1);
    // OnTop also sets the stay-on-top flag on the native window, and clearing it removes the flag
    // again.
    EXPECT_TRUE(form.windowHandle()->flags() & Qt::WindowStaysOnTopHint);
    w.child<QCheckBox>("Check2")->click();
    EXPECT_EQ(w.state.settings.OnTop, 0);
    EXPECT_FALSE(form.windowHandle()->flags() & Qt::WindowStaysOnTopHint);

    w.child<QCheckBox>("Check1")->click();
    EXPECT_EQ(w.state.settings.SingleClick, 1);
    // Enter toggles a box too, and the marker stands beside the focused box.
    auto* local = w.child<QCheckBox>("Check4");
    local->setFocus();
    EXPECT_TRUE(w.shown("Picture9"));
    // The marker sits 60 twips to the left of the focused box.
    EXPECT_EQ(w.child<QWidget>("Picture9")->x(), local->x() - twipsToPx(60, &form));
    // Compared with the earlier value rather than a fixed one, since only the toggle is being
    // checked.
    const qint16 before = w.state.settings.LocalBrowser;
    QTest::keyClick(local, Qt::Key_Return);
    EXPECT_NE(w.state.settings.LocalBrowser, before);
    EXPECT_FALSE(w.shown("Label2")); // only while a capture runs

    w.click("Label1"); // the browser view's boxes
    w.child<QCheckBox>("Check5")->click();
    w.child<QCheckBox>("Check6")->click();
    EXPECT_EQ(w.state.settings.AllowPopups, 0);
    EXPECT_EQ(w.state.settings.AllowBrowserMsgs, 1);
}

TEST(Form11, StatusTextFromTheListAndClickToClear) {
    Window w;
    Form11& form = w.open();
    w.unlock();
    auto* status = w.child<StatusBar>("StatusBar1");
    // Text from the list's statusText signal goes to panel 2.
    Q_EMIT form.listView()->statusText(QStringLiteral("user@example.org"));
    EXPECT_EQ(status->panelText(2), QStringLiteral("user@example.org"));
    // Just past panel 1's width, so the click lands inside panel 2.
    const int x = status->panelWidth(1) + 5;
    QTest::mouseClick(status, Qt::LeftButton, {}, QPoint(x, 5));
    EXPECT_TRUE(status->panelText(2).isEmpty());
    // The clock panel fills within a second or so.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !status->panelText(3).isEmpty(); }, 3000));
}

// A password shown below the list goes after the clipboard's interval, and at once when the
// folder changes, the list is covered or left, or the window is minimised.
TEST(Form11, RevealedPasswordDoesNotStay) {
    // Each way of hiding the revealed password is tried on a fresh Window.
    enum class Then { Wait, OtherFolder, Cover, BrowserView, Minimise };
    for (const Then then :
         {Then::Wait, Then::OtherFolder, Then::Cover, Then::BrowserView, Then::Minimise}) {
        SCOPED_TRACE(int(then));
        Window w;
        LinksRecord set;
        set.title = QStringLiteral("Bank");
        set.url = QStringLiteral("https://bank.example/");
        {
            CryptSession session(w.state.crypt);
            // Encrypted inside a CryptSession, as the constructor does when it makes the password
            // record.
            set.passwordCipher = w.state.crypt.EncryptStr(QStringLiteral("pa55"), kPassword);
        }
        ASSERT_TRUE(appendRecord(w.state.paths.dataRoot, set, w.state.crypt, kPassword).ok());
        ASSERT_TRUE(makeOwnerDir(w.state.paths.dataRoot + QStringLiteral("/Shops")).ok());
        Form11& form = w.open();
        w.unlock();
        auto* status = w.child<StatusBar>("StatusBar1");
        // Only the Wait case uses a short interval; the other cases use a minute, so only their
        // own event can clear the text within the test.
        form.clipboard()->setInterval(then == Then::Wait ? 50 : 60000);
        // Decrypts the record's password and shows it in panel 2.
        form.listView()->ViewPassword();
        ASSERT_EQ(status->panelText(2), QStringLiteral("pa55"));
        switch (then) {
        case Then::Wait:
            EXPECT_TRUE(QTest::qWaitFor([&] { return status->panelText(2).isEmpty(); }, 5000));
            break;
        case Then::OtherFolder:
            Q_EMIT form.treeView()->folderChosen(w.state.paths.dataRoot + QStringLiteral("/Shops"));
            break;
        case Then::Cover:
            w.click("Image3");
            break;
        case Then::BrowserView:
            w.click("Label1");
            break;
        case Then::Minimise:
            form.showMinimized();
            // Lets the event loop deliver the window-state change before the check.
            QTest::qWait(0);
            break;
        }
        EXPECT_TRUE(status->panelText(2).isEmpty());
    }
}

// The interval ends the password only: a text shown since stays.
TEST(Form11, RevealTimerLeavesALaterText) {
    Window w;
    Form11& form = w.open();
    w.unlock();
    auto* status = w.child<StatusBar>("StatusBar1");
    form.clipboard()->setInterval(20);
    // The true flag marks this text as a revealed password, which starts the 20 ms interval.
    Q_EMIT form.listView()->statusText(QStringLiteral("s3cret"), true);
    Q_EMIT form.listView()->statusText(QStringLiteral("alice"));
    // Five times the interval, so the timer has certainly fired, yet the later plain text must
    // survive it.
    QTest::qWait(100);
    EXPECT_EQ(status->panelText(2), QStringLiteral("alice"));
}

TEST(Form11, EscapeClosesTheWindow) {
    Window w;
    Form11& form = w.open();
    w.unlock();
    // Escape on the unlocked form closes the window.
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_FALSE(form.isVisible());
}
