// Capturing a logon page from a desktop browser window under a real X server with a window
// manager (the test script runs Xvfb and openbox): the real main window, unlocked and without
// "Local", runs a capture in add-page mode while xdotool brings windows forward and types into
// the page of the program's own driven browser (Chromium, and Firefox), the add-page window
// following the browser window picked.

#include "remote/RemoteFixture.h"
#include "remote/X11Unmaximize.h"

#include "base/PasswordRecord.h"
#include "fs/FileIo.h"
#include "logon/BidiBrowser.h"
#include "logon/BrowserSelection.h"
#include "platform/X11WindowSystem.h"
#include "store/FolderList.h"
#include "support/ListViewRows.h"
#include "ui/dialogs/FrmAddPage.h"
#include "ui/main/Form11.h"

#include <QDebug>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <functional>
#include <memory>

using namespace vqx;
using namespace vqx::test;

namespace {

const QString kWindowPassword = S("Secret 1");

// The username box has the focus when the page opens, as on many sites.
const char kFocusUser[] = "<script>document.getElementById('u').focus();</script>";

// The keys that take the keyboard from where the browser left it to the username box. A tab
// Firefox opened for the program keeps the keyboard in its address bar, and the page's focus
// call went nowhere: into the page, then past the search box. Chromium gives the page the
// keyboard and its focus call holds.
QStringList keysToUsername(const DrivenKind& kind) {
    if (!kind.firefox)
        return {};
    return {QStringLiteral("F6"), QStringLiteral("Tab"), QStringLiteral("Tab")};
}

class X11Capture : public ::testing::TestWithParam<DrivenKind> {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs an X server with a window manager";
        program = drivenProgram(GetParam());
        if (program.isEmpty())
            GTEST_SKIP() << GetParam().name << " is not installed (scripts/setup installs it)";
        if (QStandardPaths::findExecutable(S("xdotool")).isEmpty())
            GTEST_SKIP() << "xdotool is not installed (scripts/setup installs it)";
        ASSERT_TRUE(ws.available());
        ASSERT_TRUE(server.listening());
        ASSERT_TRUE(tmp.isValid());
        // Chromium's sandbox refuses root; the program honours this only for root.
        qputenv(kTestNoSandboxVariable, "1");

        state.paths = AppPaths::forAppData(tmp.path(), tmp.filePath(S("data")));
        ASSERT_TRUE(makeOwnerDir(state.paths.dataRoot).ok());
        state.messages.setPresenter(&presenter);
        state.settings.StartState = 2;
        state.settings.MsgFlags = defaultMsgFlags(); // the add-page window, not the message
        state.settings.LocalBrowser = 0;
        state.settings.SingleClick = 0;
        state.settings.BrowserPath = program;
        state.settings.BrowserExeName = QFileInfo(program).fileName();
        state.windows = &ws;
        {
            CryptSession session(state.crypt);
            ASSERT_TRUE(PasswordRecord::make(state.crypt, kWindowPassword, kDefaultCheckValue)
                            .writeFile(state.paths.passwordFile)
                            .ok());
            LinksRecord set;
            set.title = S("Old");
            set.url = S("https://old.example/");
            ASSERT_TRUE(appendRecord(state.paths.dataRoot, set, state.crypt, kWindowPassword).ok());
        }

        form = std::make_unique<Form11>(state);
        form->navController().setWaitStep(100);
        form->capture().setWaitStep(50);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        form->Form_Activate();
        auto* box = form->findChild<QLineEdit*>(S("Text4"));
        QTest::keyClicks(box, kWindowPassword);
        QTest::keyClick(box, Qt::Key_Return);
        ASSERT_TRUE(state.unlocked);
    }
    void TearDown() override {
        if (form) {
            driven()->stop();
            form->close();
        }
        form.reset();
        qunsetenv(kTestNoSandboxVariable);
    }

    // xdotool, given at most 15 s: a window that never becomes active fails the step.
    static bool xdotool(const QStringList& args) {
        QProcess p;
        p.start(S("xdotool"), args);
        if (!p.waitForFinished(15000)) {
            p.kill();
            p.waitForFinished();
            return false;
        }
        return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
    static void activate(WindowId w) {
        ASSERT_TRUE(xdotool({S("windowactivate"), S("--sync"), QString::number(w)}));
    }
    // Runs the event loop until `done` holds, for up to about 15 s.
    static bool waitFor(const std::function<bool()>& done) {
        for (int i = 0; i < 150 && !done(); ++i)
            WaitMs(100);
        return done();
    }
    // Two ticks of the selection timer: whatever it picks is picked by then.
    static void twoTicks() { WaitMs(2 * BrowserSelection::kTimer4Ms + 200); }
    WindowId windowTitled(const QString& title) {
        WindowId w = 0;
        waitFor([&] { return (w = ws.findWindowByTitle(title)) != 0; });
        return w;
    }
    DrivenBrowser* driven() const {
        if (GetParam().firefox)
            return form->firefoxBrowser();
        return form->remoteBrowser();
    }
    // The title of a browser window showing a page titled `page`.
    static QString windowTitle(const char* page) { return S(page) + S(GetParam().titleEnd); }
    ShellBrowserWindow* tabShowing(const QString& path) {
        ShellBrowserWindow* found = nullptr;
        waitFor([&] {
            for (ShellBrowserWindow* w : driven()->windows())
                if (w->locationUrl().value_or(QString()) == server.url(path))
                    found = w;
            return found != nullptr;
        });
        return found;
    }
    // Where each of the driven browser's tabs is, for a failure's message.
    QString tabsShown() {
        QStringList at;
        for (ShellBrowserWindow* w : driven()->windows())
            at << w->locationUrl().value_or(S("<none>"));
        return S("tabs at: ") + at.join(S(", "));
    }
    static QString valueOf(ShellBrowserWindow& tab, const QString& id) {
        PageDocument* page = tab.document();
        if (!page)
            return S("<no page>");
        for (const FormElement& e : page->formElements().value_or(std::vector<FormElement>{}))
            if (e.id == id)
                return e.value;
        return S("<missing>");
    }
    // The window manager places the browser window where the test says, at a size that
    // leaves room beside it (Firefox opens maximized on this screen).
    static void place(WindowId w, int x, int y) {
        ASSERT_TRUE(unmaximizeWindow(w));
        ASSERT_TRUE(
            xdotool({S("windowsize"), S("--sync"), QString::number(w), S("600"), S("560")}));
        ASSERT_TRUE(xdotool({S("windowmove"), S("--sync"), QString::number(w), QString::number(x),
                             QString::number(y)}));
    }
    // The add-page window stands beside the browser window, covering nothing of it.
    bool besideOf(const QWidget* addPage, WindowId w) {
        const std::optional<QRect> frame = ws.frameGeometry(w);
        const QRect at = addPage->frameGeometry();
        const bool beside = frame && !at.intersects(*frame) &&
                            std::abs(at.left() - (frame->right() + 1)) < 40 &&
                            std::abs(at.top() - frame->top()) < 40;
        // What was seen last, for the failure message.
        seen.clear();
        QDebug(&seen) << "browser" << frame.value_or(QRect()) << "add-page" << at;
        return beside;
    }
    QString seen;

    QString program;
    X11WindowSystem ws;
    PageServer server;
    QTemporaryDir tmp;
    ScriptedPresenter presenter;
    AppState state;
    std::unique_ptr<Form11> form;
};

} // namespace

TEST_P(X11Capture, TheWindowBroughtForwardLastIsCapturedAndItsSetEntersThePage) {
    server.page(S("/one"), logonPage("One", "", "", kFocusUser));
    server.page(S("/two"), logonPage("Two", "", "", kFocusUser));
    // The program's own driven browser, as the user opened it from the program: two windows.
    form->navController().OpenInRemoteBrowser(server.url(S("/one")));
    const WindowId one = windowTitled(windowTitle("One"));
    ASSERT_NE(one, 0u);
    ASSERT_EQ(driven()->open(server.url(S("/two")), true), DrivenBrowser::OpenResult::Opened);
    const WindowId two = windowTitled(windowTitle("Two"));
    ASSERT_NE(two, 0u);
    place(one, 0, 0);
    place(two, 60, 300);
    const WindowId main = WindowId(form->winId());

    // What the user does while the capture waits, checked as it goes.
    QStringList boxSeen;
    WindowId pickedWhileMainActive = 1;
    WindowId pickedWhileAddPageActive = 1;
    QString typedUser, typedPass;
    bool besideTwo = false, besideOne = false;
    QString seenTwo, seenOne, seenFollowed;
    bool stayedAway = false, followedOne = false;
    bool pressedOkay = false;
    const auto user = [&] {
        FrmAddPage* addPage = nullptr;
        ASSERT_TRUE(waitFor([&] { return (addPage = form->addPageWindow()) != nullptr; }));
        auto* box = addPage->findChild<QLineEdit*>(S("Text2"));
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(addPage));
        const WindowId addPageWindow = WindowId(addPage->winId());
        const BrowserSelection& selection = form->browserSelection();

        // Our own windows are never picked, whatever their titles.
        activate(main);
        twoTicks();
        pickedWhileMainActive = selection.SelectedBrowserWnd;
        activate(addPageWindow);
        twoTicks();
        pickedWhileAddPageActive = selection.SelectedBrowserWnd;

        // The add-page window follows the window picked.
        activate(two);
        waitFor([&] { return box->text() == windowTitle("Two"); });
        boxSeen << box->text();
        besideTwo = waitFor([&] { return besideOf(addPage, two); });
        seenTwo = seen;
        activate(one);
        waitFor([&] { return box->text() == windowTitle("One"); });
        boxSeen << box->text();
        besideOne = waitFor([&] { return besideOf(addPage, one); });
        seenOne = seen;
        // The user moves the add-page window away: it stays there while the browser window
        // stays, and follows that window again when it moves.
        const WindowId addPageWindowNow = WindowId(addPage->winId());
        ASSERT_TRUE(xdotool(
            {S("windowmove"), S("--sync"), QString::number(addPageWindowNow), S("760"), S("40")}));
        twoTicks();
        const QPoint movedTo = addPage->frameGeometry().topLeft();
        stayedAway = std::abs(movedTo.x() - 760) < 40 && std::abs(movedTo.y() - 40) < 40;
        ASSERT_TRUE(
            xdotool({S("windowmove"), S("--sync"), QString::number(one), S("20"), S("120")}));
        followedOne = waitFor([&] { return besideOf(addPage, one); });
        seenFollowed = seen;
        // The user fills the page with the keyboard in the browser window brought forward.
        activate(one);
        for (const QString& key : keysToUsername(GetParam()))
            ASSERT_TRUE(xdotool({S("key"), key}));

        // The user fills the page in the window brought forward, typing as on a keyboard.
        ASSERT_TRUE(xdotool({S("type"), S("--delay"), S("20"), S("alice")}));
        ASSERT_TRUE(xdotool({S("key"), S("Tab")}));
        ASSERT_TRUE(xdotool({S("type"), S("--delay"), S("20"), S("pw-one")}));
        ShellBrowserWindow* page = tabShowing(S("/one"));
        ASSERT_NE(page, nullptr) << tabsShown().toStdString();
        waitFor([&] { return valueOf(*page, S("p")) == S("pw-one"); });
        typedUser = valueOf(*page, S("u"));
        typedPass = valueOf(*page, S("p"));

        // Back to the add-page window: the pick stays on the browser window.
        activate(addPageWindow);
        twoTicks();
        boxSeen << box->text();
        QTest::keyClicks(addPage->findChild<QLineEdit*>(S("Text3")), S("alice"));
        QTest::keyClicks(addPage->findChild<QLineEdit*>(S("Text4")), S("pw-one"));
        addPage->findChild<QPushButton*>(S("Command1"))->click();
        pressedOkay = true;
    };
    // A failed step, or an Okay the window refused: the capture is cancelled, not left waiting
    // (the watchdog keeps cancelling, should the capture be between two waits).
    bool userDone = false;
    QTimer::singleShot(0, form.get(), [&] {
        user();
        userDone = true;
        if (!pressedOkay || state.AddPageResult != 1)
            state.NavStatus = 1;
    });
    // Okay taken back to waiting means the page was not identified: the problem is kept and
    // the capture cancelled, as the user is done.
    QString problem;
    QTimer watchdog;
    watchdog.setInterval(200);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        if (userDone && !pressedOkay) {
            state.NavStatus = 1;
            return;
        }
        if (pressedOkay && state.AddPageResult == 0 && state.NavStatus == 0) {
            if (FrmAddPage* w = form->addPageWindow())
                problem = w->findChild<QPlainTextEdit*>(S("Text1"))->toPlainText();
            state.NavStatus = 1;
        }
    });
    watchdog.start();
    presenter.answerNext(kMsgYes); // the question whether to add the set
    form->mnu1AddNewListItem_Click();
    watchdog.stop();

    ASSERT_TRUE(pressedOkay);
    EXPECT_EQ(problem, QString());
    EXPECT_EQ(pickedWhileMainActive, 0u);
    EXPECT_EQ(pickedWhileAddPageActive, 0u);
    EXPECT_EQ(boxSeen, (QStringList{windowTitle("Two"), windowTitle("One"), windowTitle("One")}));
    EXPECT_TRUE(besideTwo) << seenTwo.toStdString();
    EXPECT_TRUE(besideOne) << seenOne.toStdString();
    EXPECT_TRUE(stayedAway);
    EXPECT_TRUE(followedOne) << seenFollowed.toStdString();
    EXPECT_EQ(form->browserSelection().SelectedBrowserWnd, one);
    EXPECT_EQ(typedUser, S("alice"));
    EXPECT_EQ(typedPass, S("pw-one"));
    EXPECT_EQ(presenter.texts().last(), S("\r\n\r\n\r\n-Set Added Okay-"));
    EXPECT_EQ(form->addPageWindow(), nullptr);

    // The folder's file holds an Auto-Enter set of the page in the window picked last.
    const LoadResult file =
        loadFolderList(state.paths.dataRoot, state.crypt, kWindowPassword, false);
    ASSERT_EQ(file.rows.size(), 2u);
    const ListRow& added = file.rows[1];
    EXPECT_EQ(added.icon, kAutoEnter);
    EXPECT_EQ(added.sub[3], server.url(S("/one")));
    EXPECT_EQ(added.sub[4], S("login"));
    EXPECT_EQ(added.sub[5], S("u"));
    EXPECT_EQ(added.sub[6], S("pw"));
    EXPECT_EQ(added.sub[7], S("p"));

    // Loaded again from the file, the set enters the page in a new tab of the desktop browser.
    const QString dir = form->listView()->folderDir();
    Q_EMIT form->treeView()->folderChosen(dir);
    ASSERT_EQ(form->listView()->rows().size(), 2u);
    form->listView()->selectRows({1});
    vqx::test::setCurrentRow(*form->listView(), 1);
    const qsizetype shownBefore = presenter.shown.size();
    form->ListView1_DblClick();
    EXPECT_EQ(qsizetype(presenter.shown.size()), shownBefore)
        << presenter.texts().last().toStdString();
    ShellBrowserWindow* tab = driven()->lastOpenedTab();
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->locationUrl().value_or(QString()), server.url(S("/one")));
    EXPECT_EQ(valueOf(*tab, S("u")), S("alice"));
    EXPECT_EQ(valueOf(*tab, S("p")), S("pw-one"));
    EXPECT_EQ(state.NavBusy, 0);
}

INSTANTIATE_TEST_SUITE_P(Driven, X11Capture, ::testing::Values(kDrivenChromium, kDrivenFirefox),
                         drivenName);
