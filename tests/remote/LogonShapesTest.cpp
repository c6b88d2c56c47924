// Sign-in with each driven browser (Chromium over its DevTools pipe, Firefox over WebDriver
// BiDi, both headless) on logon pages shaped like today's sites, served on 127.0.0.1: after a
// double-click the page's own script holds the username and password; pages of another site
// receive nothing; a filled page is captured and its set signs in again.

#include "remote/RemoteFixture.h"

#include "logon/BrowserSelection.h"
#include "logon/Origin.h"
#include "support/LogonShapes.h"

using namespace vqx;
using namespace vqx::test;

namespace {

class DrivenShapes : public ::testing::TestWithParam<DrivenKind> {
protected:
    void SetUp() override {
        program = drivenProgram(GetParam());
        if (program.isEmpty())
            GTEST_SKIP() << GetParam().name << " is not installed (scripts/setup installs it)";
        ASSERT_TRUE(server.listening());
        ASSERT_TRUE(profile.isValid());
        browser = makeDriven(GetParam(), program, profile.filePath(S("Profile")), true, state, nav);
        state.messages.setPresenter(&presenter);
        state.windowPassword = S("window pw");
        nav.setWaitStep(20);
    }
    void TearDown() override {
        if (browser)
            browser->stop();
    }

    ListRow row(qint16 method, const QString& url) {
        return logonSetRow(state, method, url, S("s3cret \"pass\""));
    }
    // Waits for the opened tab's title to read `expected`; returns the last title read.
    QString titleOfOpenedTab(const QString& expected) {
        ShellBrowserWindow* tab = browser->lastOpenedTab();
        if (!tab)
            return S("<no tab>");
        QString title;
        for (int i = 0; i < 50 && title != expected; ++i) {
            browser->windows(); // refreshes the titles
            title = tab->locationName().value_or(QString());
            if (title != expected)
                WaitMs(100);
        }
        return title;
    }
    // The page as the user filled it is captured (the boxes holding the values), and a set
    // made from the capture signs in again in a new tab.
    void captureAndSignInAgain(const QString& expected) {
        ShellBrowserWindow* tab = browser->lastOpenedTab();
        ASSERT_NE(tab, nullptr);
        state.CaptureMask = 6;
        QString url = tab->locationUrl().value_or(QString());
        QString user, pass;
        qint16 tries = -1, found = -1;
        nav.IdentifyLogonFields(tries, url, user, pass, found);
        EXPECT_EQ(found, 3);
        EXPECT_EQ(user, S("alice"));
        signInAgain(url, expected);
    }

    // Sets box `id` of the tab as typing would (its own setter, then the input event); false
    // while the page does not show it.
    static bool typeInto(ShellBrowserWindow& tab, const char* id, const char* value) {
        PageDocument* page = tab.document();
        if (!page)
            return false;
        const QString origin = originOf(page->url().value_or(QString()));
        for (const FormElement& e : page->formElements().value_or(std::vector<FormElement>{}))
            if (e.id == S(id) && e.visible)
                return page->setFormElementValue(e, S(value), origin);
        return false;
    }

    // A two-step page as the user fills it in a tab picked for the capture, the capture
    // watching every step of its wait: the username on the first screen, the password on the
    // next. The set made from it opens the first screen and signs in again.
    void captureTwoStepAndSignInAgain(const QString& address, const QString& expected) {
        ASSERT_EQ(browser->open(address), DrivenBrowser::OpenResult::Opened);
        browser->windows(); // the new tab joins the known ones
        ShellBrowserWindow* tab = browser->lastOpenedTab();
        ASSERT_NE(tab, nullptr);
        BrowserSelection selection;
        selection.SelectedBrowserTitle = S("picked");
        selection.SelectedTabId = tab->tabId();
        nav.setSelection(&selection);
        nav.forgetCaptureFirstScreen();
        bool typed = false;
        for (int i = 0; i < 50 && !typed; ++i, WaitMs(100))
            typed = typeInto(*tab, "u", "alice");
        ASSERT_TRUE(typed);
        typed = false;
        for (int i = 0; i < 50 && !typed; ++i, WaitMs(50)) {
            nav.watchCaptureFirstScreen();
            typed = typeInto(*tab, "p", "s3cret \"pass\"");
        }
        ASSERT_TRUE(typed);
        state.CaptureMask = 7;
        QString url = NavController::kCaptureSelectedWindow, user, pass;
        qint16 tries = -1, found = -1;
        nav.IdentifyLogonFields(tries, url, user, pass, found);
        nav.setSelection(nullptr);
        nav.forgetCaptureFirstScreen();
        EXPECT_EQ(found, 3);
        EXPECT_EQ(user, S("alice"));
        EXPECT_EQ(url, address);
        signInAgain(url, expected);
    }

    void signInAgain(const QString& url, const QString& expected) {
        ListRow again = row(kAutoEnter, url);
        for (int i = 0; i < 4; ++i)
            again.sub[size_t(4 + i)] = state.FieldIdents[size_t(i)];
        EXPECT_EQ(again.sub[4], S("login"));
        EXPECT_EQ(again.sub[7], S("p"));
        presenter.shown.clear();
        nav.startFromRow(again, NavEntry::DoubleClick);
        EXPECT_TRUE(presenter.shown.empty());
        EXPECT_EQ(titleOfOpenedTab(expected), expected);
    }

    QString program;
    PageServer server;
    QTemporaryDir profile;
    ScriptedPresenter presenter;
    AppState state;
    std::unique_ptr<DrivenBrowser> browser;
    NavController nav{state};
};

} // namespace

TEST_P(DrivenShapes, ADoubleClickSignsInOnTodaysPagesAndNeverElsewhere) {
    const std::vector<LogonShape> shapes =
        logonShapes(S("http://localhost:%1").arg(server.serverPortText()));
    serveShapes(server, shapes);
    const QString expected = S("u=alice;p=") + S("s3cret \"pass\"");
    // What reaches a page of the other site.
    const QString elsewhere = S("/got-password/localhost:%1").arg(server.serverPortText());
    for (const LogonShape& shape : shapes) {
        SCOPED_TRACE(shape.what);
        presenter.shown.clear();
        nav.startFromRow(row(kAutoEnter, server.url(S(shape.path))), NavEntry::DoubleClick);
        if (shape.filled) {
            EXPECT_TRUE(presenter.shown.empty()) << presenter.shown[0].text.toStdString();
            EXPECT_EQ(titleOfOpenedTab(expected), expected);
            if (shape.twoStep)
                captureTwoStepAndSignInAgain(server.url(S(shape.path)), expected);
            else if (shape.capturable)
                captureAndSignInAgain(expected);
        } else {
            EXPECT_EQ(presenter.shown.size(), 1u);
            WaitMs(300); // a beacon sent would have arrived by now
            EXPECT_EQ(server.hits(elsewhere), 0);
        }
        EXPECT_EQ(state.NavBusy, 0);
    }
    // Every set opened in a tab of the one browser started.
    EXPECT_GE(browser->windows().size(), shapes.size());
}

INSTANTIATE_TEST_SUITE_P(Driven, DrivenShapes, ::testing::Values(kDrivenChromium, kDrivenFirefox),
                         drivenName);
