// A real Firefox driven over WebDriver BiDi (headless), against pages served on 127.0.0.1 by
// the test, with the logon controller of the program on top of it: a hostile page, the
// profile, the one session, the browser's end, Direct- and Manual-Enter. (Today's page shapes
// run for both driven browsers in LogonShapesTest.cpp.)

#include "remote/RemoteFixture.h"

#include "logon/BidiBrowser.h"
#include "logon/BrowserSelection.h"
#include "logon/LogonMessages.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebSocket>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <sys/stat.h>

using namespace vqx;
using namespace vqx::test;

namespace {

class Firefox : public ::testing::Test {
protected:
    void SetUp() override {
        firefox = QStandardPaths::findExecutable(S("firefox-esr"));
        if (firefox.isEmpty())
            firefox = QStandardPaths::findExecutable(S("firefox"));
        if (firefox.isEmpty())
            GTEST_SKIP() << "firefox is not installed (scripts/setup installs firefox-esr)";
        ASSERT_TRUE(server.listening());
        ASSERT_TRUE(profile.isValid());
        BidiBrowser::Options options;
        options.profileDir = profile.filePath(S("Firefox"));
        options.headless = true;
        browser = std::make_unique<BidiBrowser>(options);
        browser->setProgram(firefox);
        state.messages.setPresenter(&presenter);
        state.windowPassword = S("window pw");
        state.settings.LocalBrowser = 0;
        state.settings.BrowserPath = firefox;
        state.settings.BrowserExeName = QFileInfo(firefox).fileName();
        nav.setFirefoxBrowser(browser.get());
        nav.setWaitStep(100);
    }
    void TearDown() override {
        if (browser)
            browser->stop();
    }

    ListRow row(qint16 method, const QString& url) {
        return logonSetRow(state, method, url, S("s3cret \"pass\""));
    }
    // Waits for the tab's title to read `expected`; returns the last title read.
    static QString titleOf(BidiPage* tab, const QString& expected) {
        if (!tab)
            return S("<no tab>");
        QString title;
        for (int i = 0; i < 50 && title != expected; ++i) {
            title = tab->locationName().value_or(QString());
            if (title != expected)
                WaitMs(100);
        }
        return title;
    }
    static QString valueOf(BidiPage& page, const QString& id) {
        for (const FormElement& e : page.formElements().value_or(std::vector<FormElement>{}))
            if (e.id == id)
                return e.value;
        return S("<missing>");
    }

    QString firefox;
    PageServer server;
    QTemporaryDir profile;
    ScriptedPresenter presenter;
    AppState state;
    std::unique_ptr<BidiBrowser> browser;
    NavController nav{state};
};

} // namespace

TEST_F(Firefox, AHostilePageCannotReachTheSandboxOrDefeatTheOriginCheck) {
    server.page(S("/hostile"), kHostilePage);
    // The same server under another origin.
    const QString hostile = S("http://localhost:%1/hostile").arg(server.serverPortText());
    ASSERT_EQ(browser->open(hostile), DrivenBrowser::OpenResult::Opened);
    BidiPage* tab = browser->lastOpenedTab();
    ASSERT_NE(tab, nullptr);
    ASSERT_EQ(titleOf(tab, S("armed")), S("armed"));
    // A value for the set's site never lands in the other site's page, though the page made
    // its URL and property descriptors say whatever it likes.
    EXPECT_FALSE(
        tab->setFormElementValue(formBox("pw", "p", "password"), S("s3cret"), server.origin()));
    EXPECT_FALSE(tab->setActiveElementValue(S("s3cret"), S("password"), server.origin()));
    EXPECT_EQ(valueOf(*tab, S("p")), QString());
    // A write for the page's own origin lands, through the sandbox's own setter, never the
    // page's replaced one.
    const QString own = S("http://localhost:%1").arg(server.serverPortText());
    EXPECT_TRUE(tab->setFormElementValue(formBox("login", "u"), S("mine"), own));
    EXPECT_EQ(valueOf(*tab, S("u")), S("mine"));
    WaitMs(500); // a beacon sent would have arrived by now
    EXPECT_EQ(server.hits(S("/leak")), 0);
}

TEST_F(Firefox, TheProfileKeepsPasswordSavingOffAndTheAddressOffTheCommandLine) {
    server.page(S("/login"), logonPage("Logon"));
    nav.startFromRow(row(kAutoEnter, server.url(S("/login"))), NavEntry::DoubleClick);
    EXPECT_TRUE(presenter.shown.empty());
    QFile cmdline(S("/proc/%1/cmdline").arg(browser->processId()));
    ASSERT_TRUE(cmdline.open(QIODevice::ReadOnly));
    EXPECT_FALSE(cmdline.readAll().contains("/login"));
    cmdline.close();
    const QString dir = profile.filePath(S("Firefox"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(dir).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    // The browser took the profile's settings: it writes them back as it ends.
    browser->stop();
    QFile prefs(dir + S("/prefs.js"));
    ASSERT_TRUE(prefs.open(QIODevice::ReadOnly));
    const QByteArray saved = prefs.readAll();
    prefs.close();
    EXPECT_TRUE(saved.contains("user_pref(\"signon.rememberSignons\", false);"));
    EXPECT_TRUE(saved.contains("user_pref(\"extensions.formautofill.addresses.enabled\", false);"));
    EXPECT_FALSE(QFileInfo::exists(dir + S("/logins.json")));
    // Turned on by hand in that profile, saving is off again at the next start.
    QFile userJs(dir + S("/user.js"));
    ASSERT_TRUE(userJs.open(QIODevice::WriteOnly | QIODevice::Truncate));
    userJs.write("user_pref(\"signon.rememberSignons\", true);\n");
    userJs.close();
    ASSERT_EQ(browser->open(server.url(S("/login"))), DrivenBrowser::OpenResult::Opened);
    ASSERT_TRUE(userJs.open(QIODevice::ReadOnly));
    const QByteArray sealed = userJs.readAll();
    EXPECT_TRUE(sealed.contains("user_pref(\"signon.rememberSignons\", false);"));
    EXPECT_FALSE(sealed.contains("true"));
}

TEST_F(Firefox, OurSessionIsTheOnlyOneAndWebPagesCannotConnect) {
    server.page(S("/login"), logonPage("Logon"));
    ASSERT_EQ(browser->open(server.url(S("/login"))), DrivenBrowser::OpenResult::Opened);
    const quint16 port = browser->port();
    ASSERT_NE(port, 0);
    const QUrl address(S("ws://127.0.0.1:%1/session").arg(port));

    // Another local program connects and asks for a session: refused.
    QWebSocket second;
    QString reply;
    QObject::connect(&second, &QWebSocket::textMessageReceived,
                     [&](const QString& text) { reply = text; });
    second.open(address);
    WaitMsOrUntil(5000, [&] { return second.state() == QAbstractSocket::ConnectedState; });
    ASSERT_EQ(second.state(), QAbstractSocket::ConnectedState);
    second.sendTextMessage(S(R"({"id":1,"method":"session.new","params":{"capabilities":{}}})"));
    WaitMsOrUntil(5000, [&] { return !reply.isEmpty(); });
    const QJsonObject answer = QJsonDocument::fromJson(reply.toUtf8()).object();
    EXPECT_EQ(answer.value(S("type")).toString(), S("error")) << reply.toStdString();
    EXPECT_EQ(answer.value(S("error")).toString(), S("session not created"));
    second.close();

    // A web page's request carries its Origin: the browser refuses the connection.
    QWebSocket fromPage(server.origin());
    fromPage.open(address);
    WaitMsOrUntil(5000, [&] {
        return fromPage.state() == QAbstractSocket::ConnectedState ||
               fromPage.state() == QAbstractSocket::UnconnectedState;
    });
    EXPECT_NE(fromPage.state(), QAbstractSocket::ConnectedState);

    // Ours still works.
    BidiPage* tab = browser->lastOpenedTab();
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(titleOf(tab, S("Logon")), S("Logon"));
}

TEST_F(Firefox, TheBrowserEndsWithItsObjectAndLeavesNoPortOpen) {
    server.page(S("/login"), logonPage("Logon"));
    ASSERT_EQ(browser->open(server.url(S("/login"))), DrivenBrowser::OpenResult::Opened);
    const quint16 port = browser->port();
    const qint64 pid = browser->processId();
    ASSERT_NE(port, 0);
    ASSERT_GT(pid, 0);
    browser.reset();
    EXPECT_NE(::kill(pid_t(pid), 0), 0);
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, port);
    EXPECT_FALSE(probe.waitForConnected(2000));
}

TEST_F(Firefox, ABrowserKilledDuringAWaitEndsTheProcessAndStartsAgainNextTime) {
    server.hold(S("/slow")); // never answers
    server.page(S("/login"), logonPage("Logon"));
    nav.setWaitStep(20);
    // Killed once the set's tab is open and the wait for its page has begun.
    QTimer killer;
    killer.setInterval(100);
    QObject::connect(&killer, &QTimer::timeout, [&] {
        if (browser->running() && browser->lastOpenedTab()) {
            ::kill(pid_t(browser->processId()), SIGKILL);
            killer.stop();
        }
    });
    killer.start();
    nav.startFromRow(row(kAutoEnter, server.url(S("/slow"))), NavEntry::DoubleClick);
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_EQ(presenter.shown[0].text, logonmsg::browserTimedOut());
    EXPECT_EQ(state.NavBusy, 0);
    EXPECT_FALSE(browser->running());
    presenter.shown.clear();
    nav.startFromRow(row(kAutoEnter, server.url(S("/login"))), NavEntry::DoubleClick);
    EXPECT_TRUE(presenter.shown.empty());
    ASSERT_NE(browser->lastOpenedTab(), nullptr);
    EXPECT_EQ(valueOf(*browser->lastOpenedTab(), S("u")), S("alice"));
}

TEST_F(Firefox, DirectEnterFillsTheFocusedInputsManualEnterNothingAndTheFocusedTabIsThePick) {
    // The page plays the user: the username box has the focus, and once it holds a value the
    // password box is clicked.
    const char* user = "<script>const u = document.getElementById('u'); u.focus();"
                       "u.addEventListener('input', () => document.getElementById('p').focus());"
                       "</script>";
    server.page(S("/direct"), logonPage("Direct", "", "", user));
    server.page(S("/manual"), logonPage("Manual"));
    nav.startFromRow(row(kDirectEnter, server.url(S("/direct"))), NavEntry::Menu);
    EXPECT_TRUE(presenter.shown.empty()) << presenter.shown[0].text.toStdString();
    BidiPage* direct = browser->lastOpenedTab();
    ASSERT_NE(direct, nullptr);
    EXPECT_EQ(valueOf(*direct, S("u")), S("alice"));
    EXPECT_EQ(valueOf(*direct, S("p")), S("s3cret \"pass\""));

    nav.startFromRow(row(kManualEnter, server.url(S("/manual"))), NavEntry::Menu);
    EXPECT_TRUE(presenter.shown.empty());
    BidiPage* manual = browser->lastOpenedTab();
    ASSERT_NE(manual, nullptr);
    ASSERT_NE(manual, direct); // a second set opens in a new tab
    ASSERT_EQ(titleOf(manual, S("Manual")), S("Manual"));
    EXPECT_EQ(valueOf(*manual, S("u")), QString());
    EXPECT_EQ(valueOf(*manual, S("p")), QString());

    // Without a window system the tab with the focus (the last one opened) is the pick.
    BrowserSelection selection;
    BrowserSelection::Desktop desktop;
    desktop.focusedTab = [this]() -> std::optional<BrowserSelection::Desktop::Tab> {
        BidiPage* page = browser->focusedPage();
        if (!page || !page->locationName())
            return std::nullopt;
        return BrowserSelection::Desktop::Tab{*page->locationName(), page->tabId()};
    };
    EXPECT_EQ(selection.Timer4_Timer(desktop, S("Firefox")), S("Manual"));
    qint16 tries = -1;
    EXPECT_EQ(selection.FindSelectedBrowserDocument(tries, *browser, QFileInfo(firefox).fileName()),
              manual);
    EXPECT_EQ(tries, 0);
}
