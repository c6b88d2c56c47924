// The real Glyphpad with the real program windows under a window manager (openbox, started
// here) on the test's X server: started from the main window's check box and found by its
// title, started once however often the box is ticked, closed by renaming and resizing, and
// the keys clicked on it with xdotool typed into a program window (XTest), into the username
// box of the Enter/Edit window opened from the main window, and, through the relay, into the
// focused input of a page served on 127.0.0.1 in the internal browser.

#include "app/AppState.h"
#include "app/KeyboardCompanion.h"
#include "base/PasswordRecord.h"
#include "browser/BrowserFixture.h"
#include "browser/InternalBrowser.h"
#include "fs/FileIo.h"
#include "glyphpad/GlyphpadKeys.h"
#include "platform/KeyboardRelay.h"
#include "platform/X11WindowSystem.h"
#include "support/ScriptedPresenter.h"
#include "ui/dialogs/FrmEnterEdit.h"
#include "ui/main/Form11.h"

#include <QAction>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <csignal>

namespace {

using vqx::Form11;
using vqx::WindowId;
namespace gp = vqx::glyphpad;

const QString kGlyphpadDir = QStringLiteral(VQX_GLYPHPAD_DIR);

QString S(const char* s) {
    return QString::fromUtf8(s);
}

bool run(const QString& program, const QStringList& args, QString* out = nullptr) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(10000))
        return false;
    if (out)
        *out = QString::fromUtf8(p.readAllStandardOutput());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Gone, or a zombie nobody reaps (a detached process belongs to the system's first process).
bool processGone(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close > 0 && line.mid(close + 2, 1) == "Z";
}

class GlyphpadTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        runtime = new QTemporaryDir;
        QFile::setPermissions(runtime->path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime->path().toUtf8());
        wm = new QProcess;
        wm->setProcessChannelMode(QProcess::ForwardedChannels);
        wm->start(S("openbox"), {S("--sm-disable")});
        ASSERT_TRUE(wm->waitForStarted(5000));
        // Ready once it names itself on the root window.
        QString out;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return run(S("xprop"), {S("-root"), S("_NET_SUPPORTING_WM_CHECK")}, &out) &&
                       out.contains(S("window id"));
            },
            10000));
        // A window manager that names itself may still be reading its configuration; windows
        // mapped meanwhile are managed late.
        QTest::qWait(1000);
    }
    static void TearDownTestSuite() {
        wm->terminate();
        if (!wm->waitForFinished(5000))
            wm->kill();
        delete wm;
        wm = nullptr;
        delete runtime;
        runtime = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        ASSERT_TRUE(QFile::exists(kGlyphpadDir + S("/Glyphpad")));
        state.paths = vqx::AppPaths::forAppData(kResourceDir, tmp.filePath(S("data")));
        state.paths.programDir = kGlyphpadDir; // Glyphpad lies beside the program
        ASSERT_TRUE(vqx::makeOwnerDir(state.paths.dataRoot).ok());
        state.messages.setPresenter(&presenter);
        state.settings.StartState = 2;
        state.windows = &desktop;
    }
    void TearDown() override {
        // Every keyboard this test opened goes.
        for (const QString& title :
             {vqx::kKeyboardTitleFree, vqx::kKeyboardTitleMain, vqx::kKeyboardTitleEdit}) {
            while (const WindowId w = desktop.findWindowByTitle(title)) {
                const auto pid = desktop.processId(w);
                if (!pid)
                    break;
                ::kill(pid_t(*pid), SIGKILL);
                EXPECT_TRUE(QTest::qWaitFor([&] { return processGone(*pid); }, 5000));
                EXPECT_TRUE(
                    QTest::qWaitFor([&] { return desktop.findWindowByTitle(title) != w; }, 5000));
            }
        }
    }

    // The keyboard window with this title, once it is shown where the window manager put it
    // (a click aimed at it before then lands elsewhere); 0 after 15 s.
    WindowId waitForKeyboard(const QString& title) {
        WindowId w = 0;
        QRect placed; // null while not shown
        QElapsedTimer sameFor;
        const bool settled = QTest::qWaitFor(
            [&] {
                w = desktop.findWindowByTitle(title);
                const QRect now = w && desktop.isVisible(w)
                                      ? desktop.frameGeometry(w).value_or(QRect())
                                      : QRect();
                if (now.isNull() || now != placed)
                    sameFor.start();
                placed = now;
                return !now.isNull() && sameFor.elapsed() >= 300;
            },
            15000);
        return settled ? w : 0;
    }
    int windowsTitled(const QString& title) {
        int n = 0;
        for (const WindowId w : desktop.topLevelWindows())
            if (desktop.windowTitle(w).value_or(QString()) == title)
                ++n;
        return n;
    }
    // Clicks the middle of a key of the keyboard window, as the user does with the mouse.
    static void click(WindowId keyboard, const gp::GlyphKey& key) {
        const QPoint at = key.rect.center();
        ASSERT_TRUE(run(S("xdotool"),
                        {S("mousemove"), S("--window"), QString::number(keyboard),
                         QString::number(at.x()), QString::number(at.y()), S("click"), S("1")}));
    }
    static const gp::GlyphKey& key(const char* caption) {
        const QString c = S(caption);
        const gp::GlyphKey* k = c.size() == 1 ? gp::keyFor(c.at(0)) : gp::keyNamed(c);
        EXPECT_NE(k, nullptr) << caption;
        return *k;
    }

    static inline QTemporaryDir* runtime = nullptr;
    static inline QProcess* wm = nullptr;
    QTemporaryDir tmp;
    vqx::test::ScriptedPresenter presenter;
    vqx::AppState state;
    vqx::X11WindowSystem desktop;
};

// Clicks on the keyboard and what the box holds after each.
struct Step {
    const char* key;
    const char* holds;
};
const Step kSteps[] = {
    {"a", "a"},        {"Shift", "a"}, {"b", "aB"},      {"1", "aB1"},  {"Space", "aB1 "},
    {"Shift", "aB1 "}, {"/", "aB1 ?"}, {"Back", "aB1 "}, {"Clear", ""}, {"z", "z"},
};

TEST_F(GlyphpadTest, CheckBoxStartsOnceAndUntickingClosesIt) {
    Form11 form(state);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, 15000));
    auto* check3 = form.findChild<QCheckBox*>(S("Check3"));
    ASSERT_NE(check3, nullptr);
    ASSERT_FALSE(check3->isChecked());

    QTest::mouseClick(check3, Qt::LeftButton, {}, QPoint(8, check3->height() / 2));
    ASSERT_TRUE(check3->isChecked());
    EXPECT_EQ(state.settings.CompanionWithMain, 1);
    const WindowId keyboard = waitForKeyboard(vqx::kKeyboardTitleMain);
    ASSERT_NE(keyboard, 0u);
    const auto pid = desktop.processId(keyboard);
    ASSERT_TRUE(pid.has_value());

    // Ticked again while ticked (as the window's first activation does): no second keyboard.
    form.Check3_Click(true);
    QTest::qWait(1500);
    EXPECT_EQ(windowsTitled(vqx::kKeyboardTitleMain), 1);
    EXPECT_TRUE(presenter.shown.empty());

    // Unticked: the keyboard is renamed, resized, and closes itself.
    QTest::mouseClick(check3, Qt::LeftButton, {}, QPoint(8, check3->height() / 2));
    EXPECT_EQ(state.settings.CompanionWithMain, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return processGone(*pid); }, 10000));
    EXPECT_EQ(desktop.findWindowByTitle(vqx::kKeyboardTitleMain), 0u);

    // Ticked again: a new one.
    QTest::mouseClick(check3, Qt::LeftButton, {}, QPoint(8, check3->height() / 2));
    const WindowId again = waitForKeyboard(vqx::kKeyboardTitleMain);
    ASSERT_NE(again, 0u);
    const auto againPid = desktop.processId(again);
    ASSERT_TRUE(againPid.has_value());
    EXPECT_NE(*againPid, *pid);
    // And the close call of the program's own makes it go too.
    vqx::CloseKeyboardWindow(state, vqx::kKeyboardTitleMain);
    EXPECT_TRUE(QTest::qWaitFor([&] { return processGone(*againPid); }, 10000));
    form.close();
}

TEST_F(GlyphpadTest, MovedAwayShowsTheNotFoundMessage) {
    QTemporaryDir empty;
    state.paths.programDir = empty.filePath(S("bin"));
    ASSERT_TRUE(QDir().mkpath(state.paths.programDir));
    Form11 form(state);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, 15000));
    auto* check3 = form.findChild<QCheckBox*>(S("Check3"));
    QTest::mouseClick(check3, Qt::LeftButton, {}, QPoint(8, check3->height() / 2));
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_EQ(presenter.shown[0].text, vqx::keyboardNotFoundMessage());
    EXPECT_EQ(desktop.findWindowByTitle(vqx::kKeyboardTitleMain), 0u);
    form.close();
}

TEST_F(GlyphpadTest, ClickedKeysAreTypedIntoTheServedWindowOrTheActiveOne) {
    // A window whose title begins as the Enter/Edit window's, with a text box in it; served by
    // its own keyboard, or by the free keyboard while it is the active window.
    struct Case {
        QString argument;
        QString title;
    };
    const Case cases[] = {{vqx::kKeyboardArgEdit, vqx::kKeyboardTitleEdit},
                          {QString(), vqx::kKeyboardTitleFree}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        QWidget target;
        target.setWindowTitle(S("Vellumark QX - Enter-Edit Items (a test window)"));
        auto* box = new QLineEdit(&target);
        (new QVBoxLayout(&target))->addWidget(box);
        target.resize(400, 120);
        target.move(600, 500);
        target.show();
        target.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&target, 15000));
        box->setFocus();

        ASSERT_TRUE(vqx::ShowKeyboardCompanion(state, c.argument));
        const WindowId keyboard = waitForKeyboard(c.title);
        ASSERT_NE(keyboard, 0u);
        for (const Step& s : kSteps) {
            SCOPED_TRACE(s.key);
            click(keyboard, key(s.key));
            EXPECT_TRUE(QTest::qWaitFor([&] { return box->text() == S(s.holds); }, 5000))
                << box->text().toStdString();
        }
        // The keyboard never took the focus from the window it types into.
        EXPECT_NE(desktop.foregroundWindow(), keyboard);
        EXPECT_EQ(QApplication::activeWindow(), &target);
        const auto pid = desktop.processId(keyboard);
        vqx::CloseKeyboardWindow(state, c.title);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !pid || processGone(*pid); }, 10000));
    }
}

TEST_F(GlyphpadTest, EnterEditCheckBoxTypesIntoItsUsernameBox) {
    const QString password = S("Pad Pass 5");
    {
        vqx::CryptSession session(state.crypt);
        ASSERT_TRUE(vqx::PasswordRecord::make(state.crypt, password, vqx::kDefaultCheckValue)
                        .writeFile(state.paths.passwordFile)
                        .ok());
    }
    Form11 form(state);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, 15000));
    form.Form_Activate();
    auto* windowPassword = form.findChild<QLineEdit*>(S("Text4"));
    ASSERT_NE(windowPassword, nullptr);
    QTest::keyClicks(windowPassword, password);
    QTest::keyClick(windowPassword, Qt::Key_Return);
    ASSERT_TRUE(state.unlocked);

    // The main menu's "&Enter Items Window" opens the window.
    QAction* enterItems = form.mainMenu()->findChild<QAction*>(S("mnu2EnterItems"));
    ASSERT_NE(enterItems, nullptr);
    EXPECT_EQ(enterItems->text(), S("&Enter Items Window"));
    enterItems->trigger();
    QPointer<vqx::FrmEnterEdit> window = form.enterEditWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 15000));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, 15000));
    auto* check1 = window->findChild<QCheckBox*>(S("Check1"));
    auto* username = window->findChild<QLineEdit*>(S("Text2"));
    ASSERT_NE(check1, nullptr);
    ASSERT_NE(username, nullptr);
    ASSERT_FALSE(check1->isChecked());

    // Ticked: its own keyboard, found by its title.
    QTest::mouseClick(check1, Qt::LeftButton, {}, QPoint(8, check1->height() / 2));
    ASSERT_TRUE(check1->isChecked());
    EXPECT_EQ(state.settings.CompanionWithEdit, 1);
    const WindowId keyboard = waitForKeyboard(vqx::kKeyboardTitleEdit);
    ASSERT_NE(keyboard, 0u);
    const auto pid = desktop.processId(keyboard);
    ASSERT_TRUE(pid.has_value());
    EXPECT_EQ(windowsTitled(vqx::kKeyboardTitleEdit), 1);

    // The username box has the focus; the keys clicked arrive there and nowhere else.
    username->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return username->hasFocus(); }, 5000));
    for (const Step& s : kSteps) {
        SCOPED_TRACE(s.key);
        click(keyboard, key(s.key));
        EXPECT_TRUE(QTest::qWaitFor([&] { return username->text() == S(s.holds); }, 5000))
            << username->text().toStdString();
    }
    for (const char* other : {"Text1", "Text3", "Text4"})
        EXPECT_EQ(window->findChild<QLineEdit*>(S(other))->text(), QString()) << other;
    EXPECT_NE(desktop.foregroundWindow(), keyboard);
    EXPECT_EQ(QApplication::activeWindow(), window.data());

    // Unticked: the keyboard closes itself.
    QTest::mouseClick(check1, Qt::LeftButton, {}, QPoint(8, check1->height() / 2));
    EXPECT_FALSE(check1->isChecked());
    EXPECT_EQ(state.settings.CompanionWithEdit, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return processGone(*pid); }, 10000));
    EXPECT_EQ(desktop.findWindowByTitle(vqx::kKeyboardTitleEdit), 0u);
    EXPECT_TRUE(presenter.shown.empty());
    window->close();
    form.close();
}

TEST_F(GlyphpadTest, ClickedKeysReachTheFocusedInputOfThePage) {
    PageServer server;
    ASSERT_TRUE(server.listening());
    server.page(S("/login"), R"(<!DOCTYPE html><html><body>
<form><input type="text" name="login" id="u"><input type="password" name="pw" id="p"></form>
</body></html>)");
    state.settings.LocalBrowser = 1;
    Form11 form(state);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, 15000));
    // The relay of the start-up, in this test's private runtime directory.
    ASSERT_TRUE(form.startKeyboardRelay().ok());
    const QString socket = form.keyboardRelay()->socketPath();
    EXPECT_TRUE(socket.startsWith(runtime->path()));
    EXPECT_EQ(QFileInfo(QFileInfo(socket).path()).permissions() & 0x0077, 0);

    form.Label1_Click(); // the browser view
    QSignalSpy loaded(&internalBrowserOf(form), &vqx::InternalBrowser::pageLoadFinished);
    internalBrowserOf(form).navigate(server.url(S("/login")));
    ASSERT_TRUE(loaded.wait(15000));
    QWebEnginePage* page = internalBrowserOf(form).page();
    evalIn(page, S("document.getElementById('p').focus()"));

    form.mnu2VirtualKeys_Click(); // the free keyboard
    const WindowId keyboard = waitForKeyboard(vqx::kKeyboardTitleFree);
    ASSERT_NE(keyboard, 0u);
    click(keyboard, key("Web")); // to the page, through the relay
    for (const Step& s : kSteps) {
        SCOPED_TRACE(s.key);
        QString value;
        click(keyboard, key(s.key));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                value = evalIn(page, S("document.getElementById('p').value")).toString();
                return value == S(s.holds);
            },
            5000))
            << value.toStdString();
    }
    EXPECT_EQ(evalIn(page, S("document.getElementById('u').value")).toString(), QString());
    EXPECT_TRUE(presenter.shown.empty());

    // A second show of the free keyboard shows the one that is open.
    form.mnu2VirtualKeys_Click();
    QTest::qWait(1000);
    EXPECT_EQ(windowsTitled(vqx::kKeyboardTitleFree), 1);

    // Closing the window removes the relay.
    form.close();
    EXPECT_FALSE(QFile::exists(socket));
}

} // namespace
