// The tray mode under a real X server: the title bar's close comes from the X server as the
// window manager's WM_DELETE_WINDOW message, and the tray is a real tray host (trayer) started
// by the test, or none at all for the fallback.

#include "support/MainWindowFixture.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QSystemTrayIcon>

#include <xcb/xcb.h>

using namespace vqx;
using vqx::test::MainWindowFixture;

namespace {

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return a;
}

// What a window manager sends when the user clicks the title bar's close button.
void titleBarClose(QWidget* window) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    ASSERT_NE(x11, nullptr) << "needs the xcb platform";
    xcb_connection_t* c = x11->connection();
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = xcb_window_t(window->winId());
    ev.type = atom(c, "WM_PROTOCOLS");
    ev.data.data32[0] = atom(c, "WM_DELETE_WINDOW");
    ev.data.data32[1] = XCB_CURRENT_TIME;
    // No event mask: the X server hands it to the window's owner, as it does the manager's.
    xcb_send_event(c, 0, ev.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&ev));
    xcb_flush(c);
}

// The settings file is written when the window unloads (the program's normal end).
bool unloaded(const MainWindowFixture& w) {
    return QFile::exists(w.state.paths.settingsFile);
}

// A system-tray host on the test's display for as long as it lives.
class TrayHost {
public:
    TrayHost() {
        process_.setProgram(QStringLiteral("trayer"));
        process_.setArguments({QStringLiteral("--edge"), QStringLiteral("top"),
                               QStringLiteral("--align"), QStringLiteral("right"),
                               QStringLiteral("--SetDockType"), QStringLiteral("false")});
        process_.start();
    }
    ~TrayHost() {
        process_.kill();
        process_.waitForFinished(5000);
    }
    bool started() { return process_.waitForStarted(10000); }

private:
    QProcess process_;
};

// One tray host for the suite: a host that goes and another that comes would race with the
// toolkit's notice of the tray's owner.
class Tray : public ::testing::Test {
protected:
    static void SetUpTestSuite() { host_ = std::make_unique<TrayHost>(); }
    static void TearDownTestSuite() { host_.reset(); }
    void SetUp() override {
        ASSERT_TRUE(host_->started()) << "trayer is needed (scripts/setup installs it)";
        QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 15000);
    }
    static inline std::unique_ptr<TrayHost> host_;
};

TEST_F(Tray, WithATrayHostTheTitleBarCloseHidesAndOpenBringsBack) {

    MainWindowFixture w;
    w.state.TrayIcon = 1;
    Form11& form = w.open();
    ASSERT_NE(form.trayIcon(), nullptr);
    EXPECT_TRUE(form.trayIcon()->isVisible());
    EXPECT_EQ(form.trayIcon()->toolTip(), QStringLiteral(" Vellumark QX "));
    EXPECT_TRUE(w.presenter.shown.empty());
    QMenu* menu = form.trayMenu();
    ASSERT_NE(menu, nullptr);
    QStringList captions;
    for (QAction* a : menu->actions())
        captions << a->text();
    EXPECT_EQ(captions, (QStringList{QStringLiteral("Open"), QStringLiteral("Close"),
                                     QStringLiteral("Hide Menu")}));
    ASSERT_NE(menu->defaultAction(), nullptr);
    EXPECT_EQ(menu->defaultAction()->objectName(), QStringLiteral("mnuTrayIcoShow"));
    w.unlock();

    titleBarClose(&form);
    QTRY_VERIFY_WITH_TIMEOUT(!form.isVisible(), 10000);
    EXPECT_FALSE(unloaded(w));
    EXPECT_FALSE(w.state.unlocked); // hidden to the tray, the window locks

    // "Hide Menu" does nothing; "Open" brings the window back, locked.
    menu->findChild<QAction*>(QStringLiteral("mnuTrayHideMenu"))->trigger();
    QTest::qWait(200);
    EXPECT_FALSE(form.isVisible());
    menu->findChild<QAction*>(QStringLiteral("mnuTrayIcoShow"))->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(form.isVisible(), 10000);
    EXPECT_FALSE(unloaded(w));

    // A left click on the icon hides the shown window and shows the hidden one.
    Q_EMIT form.trayIcon()->activated(QSystemTrayIcon::Trigger);
    EXPECT_FALSE(form.isVisible());
    Q_EMIT form.trayIcon()->activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(form.isVisible());

    // Escape ends the program even in tray mode, and the icon goes with it.
    QTest::keyClick(&form, Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!form.isVisible(), 10000);
    EXPECT_TRUE(unloaded(w));
    EXPECT_EQ(form.trayIcon(), nullptr);
}

TEST_F(Tray, TheTrayMenusCloseEndsTheProgram) {
    MainWindowFixture w;
    w.state.TrayIcon = 1;
    Form11& form = w.open();
    ASSERT_NE(form.trayMenu(), nullptr);
    form.trayMenu()->findChild<QAction*>(QStringLiteral("mnuTrayIcoExit"))->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!form.isVisible(), 10000);
    EXPECT_TRUE(unloaded(w));
}

TEST(TrayFallback, WithoutATrayTheTitleBarCloseEndsTheProgramAndSaysSoOnce) {
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable()) << "run on a display without a tray";
    MainWindowFixture w;
    w.state.TrayIcon = 1;
    Form11& form = w.open();
    EXPECT_EQ(form.trayIcon(), nullptr);
    ASSERT_EQ(w.presenter.shown.size(), 1u);
    EXPECT_TRUE(w.presenter.shown[0].text.contains(QStringLiteral("No System Tray")));
    // Later activations say nothing more.
    form.hide();
    form.show();
    form.activateWindow();
    QTest::qWait(200);
    form.Form_Activate();
    EXPECT_EQ(w.presenter.shown.size(), 1u);

    titleBarClose(&form);
    QTRY_VERIFY_WITH_TIMEOUT(!form.isVisible(), 10000);
    EXPECT_TRUE(unloaded(w));
}

TEST(TrayFallback, TrayModeChosenForTheNextRunLeavesThisRunsCloseAlone) {
    MainWindowFixture w;
    w.state.TrayIcon = 0;
    w.state.settings.TrayIconNext = 1;
    Form11& form = w.open();
    EXPECT_EQ(form.trayIcon(), nullptr);
    EXPECT_TRUE(w.presenter.shown.empty());
    titleBarClose(&form);
    QTRY_VERIFY_WITH_TIMEOUT(!form.isVisible(), 10000);
    EXPECT_TRUE(unloaded(w));
}

} // namespace
