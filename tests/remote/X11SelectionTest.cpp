// The pick of a desktop browser window under a real X server with a window manager (the test
// script runs Xvfb and openbox): real Chromium and Firefox windows brought forward with xdotool.

#include "remote/RemoteFixture.h"

#include "logon/BidiBrowser.h"
#include "logon/BrowserSelection.h"
#include "platform/X11WindowSystem.h"

#include <QCoreApplication>
#include <QProcess>
#include <QWidget>

using namespace vqx;
using namespace vqx::test;

namespace {

class X11Selection : public RemoteFixture {
protected:
    X11Selection() : RemoteFixture(false) {}

    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs an X server with a window manager";
        RemoteFixture::SetUp();
    }

    static bool xdotool(const QStringList& args) {
        return QProcess::execute(S("xdotool"), args) == 0;
    }
    static void activate(WindowId w) {
        ASSERT_TRUE(xdotool({S("windowactivate"), S("--sync"), QString::number(w)}));
        WaitMs(200);
    }
    // The top-level window with this exact title, waiting up to about 20 s for it.
    WindowId windowTitled(const QString& title) {
        for (int i = 0; i < 200; ++i) {
            if (const WindowId w = ws.findWindowByTitle(title))
                return w;
            WaitMs(100);
        }
        return 0;
    }

    X11WindowSystem ws;
};

} // namespace

namespace {

// The same for each driven browser, its windows real (not headless).
class X11DrivenSelection : public ::testing::TestWithParam<DrivenKind> {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs an X server with a window manager";
        program = drivenProgram(GetParam());
        if (program.isEmpty())
            GTEST_SKIP() << GetParam().name << " is not installed (scripts/setup installs it)";
        ASSERT_TRUE(server.listening());
        ASSERT_TRUE(profile.isValid());
        browser =
            makeDriven(GetParam(), program, profile.filePath(S("Profile")), false, state, nav);
        state.messages.setPresenter(&presenter);
        nav.setWaitStep(100);
    }
    void TearDown() override {
        if (browser)
            browser->stop();
    }
    static bool xdotool(const QStringList& args) {
        return QProcess::execute(S("xdotool"), args) == 0;
    }
    static void activate(WindowId w) {
        ASSERT_TRUE(xdotool({S("windowactivate"), S("--sync"), QString::number(w)}));
        WaitMs(200);
    }
    // The top-level window with this exact title, waiting up to about 20 s for it.
    WindowId windowTitled(const QString& title) {
        for (int i = 0; i < 200; ++i) {
            if (const WindowId w = ws.findWindowByTitle(title))
                return w;
            WaitMs(100);
        }
        return 0;
    }
    // The title of a browser window showing a page titled `page`.
    static QString windowTitle(const char* page) { return S(page) + S(GetParam().titleEnd); }
    qint64 browserProcess() const {
        if (auto* firefox = dynamic_cast<BidiBrowser*>(browser.get()))
            return firefox->processId();
        return static_cast<RemoteBrowser*>(browser.get())->processId();
    }

    QString program;
    X11WindowSystem ws;
    PageServer server;
    QTemporaryDir profile;
    ScriptedPresenter presenter;
    AppState state;
    NavController nav{state};
    std::unique_ptr<DrivenBrowser> browser;
};

} // namespace

TEST_P(X11DrivenSelection, TheBrowserWindowActivatedLastIsTheSelectionAndNeverTheMainWindow) {
    ASSERT_TRUE(ws.available());
    // The program's own window, with a title that even carries the token.
    QWidget mainWindow;
    mainWindow.setWindowTitle(windowTitle("Vellumark QX"));
    mainWindow.resize(400, 300);
    mainWindow.show();
    const WindowId main = windowTitled(windowTitle("Vellumark QX"));
    ASSERT_EQ(main, WindowId(mainWindow.winId()));
    EXPECT_EQ(ws.processId(main), QCoreApplication::applicationPid());

    server.page(S("/one"), logonPage("One", "alice", "pw-one"));
    server.page(S("/two"), logonPage("Two", "bob", "pw-two"));
    ASSERT_EQ(browser->open(server.url(S("/one"))), DrivenBrowser::OpenResult::Opened);
    const WindowId one = windowTitled(windowTitle("One"));
    ASSERT_NE(one, 0u);
    ASSERT_EQ(browser->open(server.url(S("/two")), true), DrivenBrowser::OpenResult::Opened);
    const WindowId two = windowTitled(windowTitle("Two"));
    ASSERT_NE(two, 0u);
    EXPECT_TRUE(ws.isVisible(one));
    EXPECT_EQ(ws.processId(one), browserProcess());

    BrowserSelection selection;
    const BrowserSelection::Desktop desktop{&ws, main, QCoreApplication::applicationPid(), {}};
    const QString token = nav.remoteTitleToken();
    EXPECT_EQ(token, S(GetParam().name));
    const auto tick = [&] { return selection.Timer4_Timer(desktop, token); };

    activate(main);
    EXPECT_EQ(ws.foregroundWindow(), main);
    tick();
    EXPECT_EQ(selection.SelectedBrowserWnd, 0u); // never the main window
    activate(two);
    EXPECT_EQ(tick(), windowTitle("Two")); // what the "Selected  Browser:" box shows
    activate(one);
    EXPECT_EQ(tick(), windowTitle("One"));
    EXPECT_EQ(selection.SelectedBrowserWnd, one);
    activate(main);
    EXPECT_EQ(tick(), std::nullopt); // the pick stays
    EXPECT_EQ(selection.SelectedBrowserWnd, one);

    // The picked window's page, and identification on it as a capture runs it.
    nav.setSelection(&selection);
    state.CaptureMask = 6;
    QString url = NavController::kCaptureSelectedWindow, user, pass;
    qint16 tries = -1, found = 0;
    nav.IdentifyLogonFields(tries, url, user, pass, found);
    EXPECT_EQ(tries, 0);
    EXPECT_EQ(found, 3);
    EXPECT_EQ(user, S("alice"));
    EXPECT_EQ(pass, S("pw-one"));
    EXPECT_EQ(state.FieldIdents[0], S("login"));
    EXPECT_EQ(state.FieldIdents[1], S("u"));

    // A picked window that is minimised is dropped on the next tick.
    ASSERT_TRUE(xdotool({S("windowminimize"), S("--sync"), QString::number(one)}));
    activate(main);
    EXPECT_EQ(tick(), QString());
    EXPECT_EQ(selection.SelectedBrowserWnd, 0u);
    nav.setSelection(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Driven, X11DrivenSelection,
                         ::testing::Values(kDrivenChromium, kDrivenFirefox), drivenName);

TEST_F(X11Selection, AnotherProgramsWindowIsFoundRenamedAndResized) {
    ASSERT_TRUE(ws.available());
    QWidget other;
    other.setWindowTitle(S("Glyphpad Test Window"));
    other.resize(300, 200);
    other.show();
    const WindowId w = windowTitled(S("glyphpad test window")); // any letter case
    ASSERT_EQ(w, WindowId(other.winId()));
    EXPECT_EQ(ws.windowTitle(w), S("Glyphpad Test Window"));

    EXPECT_TRUE(ws.setWindowTitle(w, S("Renamed \u00e9")));
    EXPECT_EQ(ws.windowTitle(w), S("Renamed \u00e9"));
    EXPECT_EQ(ws.findWindowByTitle(S("Glyphpad Test Window")), 0u);

    EXPECT_TRUE(ws.resizeWindow(w, 420, 260));
    for (int i = 0; i < 50 && other.size() != QSize(420, 260); ++i)
        WaitMs(100);
    EXPECT_EQ(other.size(), QSize(420, 260));

    // Unmapped, it is not visible; showWindow maps it again.
    ASSERT_TRUE(xdotool({S("windowunmap"), S("--sync"), QString::number(w)}));
    EXPECT_FALSE(ws.isVisible(w));
    EXPECT_TRUE(ws.showWindow(w));
    for (int i = 0; i < 50 && !ws.isVisible(w); ++i)
        WaitMs(100);
    EXPECT_TRUE(ws.isVisible(w));
    EXPECT_FALSE(ws.isVisible(0));
    EXPECT_FALSE(ws.windowTitle(0));
}
