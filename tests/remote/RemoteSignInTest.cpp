// Navigate-and-enter in a real headless Chromium that the program starts and drives over its
// DevTools pipe, against logon pages served on 127.0.0.1.

#include "remote/RemoteFixture.h"

#include "logon/BrowserSelection.h"
#include "logon/DevToolsPipe.h"
#include "logon/PageDocument.h"

#include <QDir>
#include <QFile>
#include <QTimer>

#include <signal.h>

using namespace vqx;
using namespace vqx::test;

namespace {

const char kPass[] = "s3cret \"pass\"";

// The page records what its own scripts saw, as a site's framework would.
const char kWatch[] = "<script>for (const el of document.querySelectorAll('input'))"
                      " el.addEventListener('input', () => document.title = 'typed ' + el.id);"
                      "</script>";

} // namespace

TEST_F(RemoteFixture, AutoEnterFillsTheRemotePageMatchedWithoutCaseOrTrailingSlash) {
    server.page(S("/login"), logonPage("Bank Logon", "", "", kWatch));
    // The set's address differs from the page's by letter case and a trailing "/".
    server.redirect(S("/Login/"), server.url(S("/login")));
    nav.startFromRow(row(kAutoEnter, server.url(S("/Login/"))), NavEntry::Menu);

    EXPECT_TRUE(presenter.shown.empty()) << presenter.shown[0].text.toStdString();
    RemotePage* tab = tabShowing(S("/login"));
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(valueOf(*tab, S("u")), S("alice"));
    EXPECT_EQ(valueOf(*tab, S("p")), S(kPass)); // JSON-encoded, never script text
    EXPECT_EQ(valueOf(*tab, S("q")), S("news"));
    // The page's own scripts saw the values arrive as typing brings them.
    EXPECT_EQ(tab->locationName(), S("typed p"));
    EXPECT_TRUE(tab->formElements().has_value());
    EXPECT_EQ(state.NavBusy, 0);

    // The browser runs: the set started again opens in a new tab of it, not a second browser,
    // and that new tab is filled although the older one shows the same address.
    const qint64 pid = browser->processId();
    ASSERT_TRUE(tab->setFormElementValue(tab->formElements()->at(1), QString(), server.origin()));
    EXPECT_EQ(valueOf(*tab, S("u")), QString());
    nav.startFromRow(row(kAutoEnter, server.url(S("/Login/"))), NavEntry::Menu);
    EXPECT_TRUE(presenter.shown.empty());
    EXPECT_EQ(browser->processId(), pid);
    const std::vector<ShellBrowserWindow*> tabs = browser->windows();
    ASSERT_EQ(tabs.size(), 2u);
    RemotePage* newTab = browser->lastOpenedTab();
    ASSERT_NE(newTab, nullptr);
    EXPECT_NE(newTab, tab);
    EXPECT_EQ(valueOf(*newTab, S("u")), S("alice"));
    EXPECT_EQ(valueOf(*tab, S("u")), QString()); // emptied above, not filled again

    // Started with a pipe and a profile of the program's own, never with a debugging port.
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    ASSERT_TRUE(cmdline.open(QIODevice::ReadOnly));
    const QByteArray args = cmdline.readAll();
    EXPECT_TRUE(args.contains("--remote-debugging-pipe"));
    EXPECT_FALSE(args.contains("--remote-debugging-port"));
    EXPECT_TRUE(args.contains(profile.filePath(S("Browser")).toUtf8()));
}

TEST_F(RemoteFixture, DirectEnterFillsTheInputsTheUserFocusesInTheRemotePage) {
    // The page plays the user: the username box has the focus, and once it holds a value the
    // password box is clicked.
    const char* user = "<script>const u = document.getElementById('u'); u.focus();"
                       "u.addEventListener('input', () => document.getElementById('p').focus());"
                       "</script>";
    server.page(S("/direct"), logonPage("Direct", "", "", user));
    nav.startFromRow(row(kDirectEnter, server.url(S("/direct"))), NavEntry::Menu);
    EXPECT_TRUE(presenter.shown.empty()) << presenter.shown[0].text.toStdString();
    RemotePage* tab = tabShowing(S("/direct"));
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(valueOf(*tab, S("u")), S("alice"));
    EXPECT_EQ(valueOf(*tab, S("p")), S(kPass));
}

TEST_F(RemoteFixture, PagesOfAnotherProgramOrAnotherSiteAreNeverUsed) {
    server.page(S("/login"), logonPage("Bank Logon"));
    ASSERT_EQ(browser->open(server.url(S("/login"))), RemoteBrowser::OpenResult::Opened);
    ASSERT_NE(tabShowing(S("/login")), nullptr);

    // Windows count only when their program is BrowserExeName's.
    state.settings.BrowserExeName = S("otherbrowser");
    qint16 tries = 0;
    EXPECT_FALSE(nav.FindBrowserDocument(tries, false, server.url(S("/login")), 1));
    EXPECT_FALSE(nav.FindBrowserDocument(tries, true, QString(), 0));
    state.settings.BrowserExeName = S("chromium");
    EXPECT_TRUE(nav.FindBrowserDocument(tries, false, server.url(S("/LOGIN/")), 0));

    // A set of another site never gets the page of this one, although its inputs match.
    const QString otherSite = S("http://localhost:%1/login").arg(server.serverPortText());
    nav.setWaitStep(10);
    nav.startFromRow(row(kAutoEnter, otherSite), NavEntry::Menu);
    // The new tab shows the same page under another host name; only it may be filled.
    RemotePage* original = tabShowing(S("/login"));
    ASSERT_NE(original, nullptr);
    EXPECT_EQ(valueOf(*original, S("u")), QString());
    EXPECT_EQ(valueOf(*original, S("p")), QString());

    // Refused addresses are never handed to the browser.
    for (const char* refused : {"javascript:alert(1)", "data:text/html,x", "chrome://settings"})
        EXPECT_EQ(browser->open(S(refused)), RemoteBrowser::OpenResult::Refused) << refused;
}

TEST_F(RemoteFixture, TheBrowserClosedDuringTheWaitEndsInATimeOutWithoutACrash) {
    // The page never finishes loading: its image is held unanswered.
    server.page(S("/slow"), logonPage("Slow", "", "", "<img src=/held.png>"));
    server.hold(S("/held.png"));
    nav.setWaitStep(20);
    bool killed = false;
    // The user closes the browser while the wait for the page's load runs.
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!nav.NavDocument)
            return;
        watch.stop();
        killed = browser->processId() > 0 && ::kill(pid_t(browser->processId()), SIGTERM) == 0;
    });
    watch.start();
    nav.startFromRow(row(kAutoEnter, server.url(S("/slow"))), NavEntry::Menu);
    ASSERT_TRUE(killed);
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_TRUE(presenter.shown[0].text.contains(S("Timed - Out")));
    EXPECT_EQ(state.NavBusy, 0);
    EXPECT_FALSE(browser->running());
    for (ShellBrowserWindow* w : browser->windows())
        ADD_FAILURE() << "a window of a browser that has gone: " << w;

    // The next set starts the browser again.
    server.page(S("/login"), logonPage("Bank Logon"));
    nav.setWaitStep(100);
    nav.startFromRow(row(kAutoEnter, server.url(S("/login"))), NavEntry::Menu);
    ASSERT_EQ(presenter.shown.size(), 1u);
    RemotePage* tab = tabShowing(S("/login"));
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(valueOf(*tab, S("u")), S("alice"));
}

TEST_F(RemoteFixture, APendingCallEndsWhenItsTabClosesOrTheBrowserGoes) {
    // The transport alone, on a browser of its own.
    DevToolsPipe pipe;
    ASSERT_TRUE(pipe.start(chromium, browser->startArguments())); // on a blank page
    const auto pageSession = [&] {
        QString targetId;
        for (int i = 0; i < 50 && targetId.isEmpty(); ++i) {
            const Result<QJsonObject> listed = pipe.call(S("Target.getTargets"));
            EXPECT_TRUE(listed.ok()) << listed.error().toStdString();
            for (const devtools::TargetInfo& t : devtools::parseTargets(listed.value()))
                if (t.type == S("page"))
                    targetId = t.targetId;
            if (targetId.isEmpty())
                WaitMs(100);
        }
        const Result<QJsonObject> attached = pipe.call(
            S("Target.attachToTarget"), {{S("targetId"), targetId}, {S("flatten"), true}});
        return std::pair{targetId,
                         attached.ok() ? attached->value(S("sessionId")).toString() : QString()};
    };
    const auto [targetId, session] = pageSession();
    ASSERT_FALSE(session.isEmpty());

    // An error answer is a failure with the browser's text.
    const Result<QJsonObject> unknown = pipe.call(S("Nope.nope"), {}, session);
    EXPECT_FALSE(unknown.ok());
    EXPECT_TRUE(unknown.error().contains(S("Nope.nope")));

    // A call that can only end when its tab closes; with a minute to wait, the close ends it.
    const QJsonObject forever{{S("expression"), S("new Promise(() => {})")},
                              {S("awaitPromise"), true}};
    QTimer::singleShot(500, &pipe, [&pipe, id = targetId] {
        pipe.post(S("Target.closeTarget"), {{S("targetId"), id}});
    });
    const Result<QJsonObject> closed = pipe.call(S("Runtime.evaluate"), forever, session, 60000);
    EXPECT_FALSE(closed.ok());
    EXPECT_EQ(closed.error(), S("the page or the browser is gone"));
    EXPECT_TRUE(pipe.running());

    // The browser goes while a call waits: the call ends and the pipe says it has ended.
    const Result<QJsonObject> created =
        pipe.call(S("Target.createTarget"), {{S("url"), S("about:blank")}});
    ASSERT_TRUE(created.ok());
    const Result<QJsonObject> attached = pipe.call(
        S("Target.attachToTarget"),
        {{S("targetId"), created->value(S("targetId")).toString()}, {S("flatten"), true}});
    ASSERT_TRUE(attached.ok());
    bool ended = false;
    QObject::connect(&pipe, &DevToolsPipe::ended, [&] { ended = true; });
    const qint64 pid = pipe.processId();
    QTimer::singleShot(500, &pipe, [pid] { ::kill(pid_t(pid), SIGKILL); });
    const Result<QJsonObject> gone = pipe.call(S("Runtime.evaluate"), forever,
                                               attached->value(S("sessionId")).toString(), 60000);
    EXPECT_FALSE(gone.ok());
    EXPECT_TRUE(ended);
    EXPECT_FALSE(pipe.running());
    EXPECT_FALSE(pipe.call(S("Target.getTargets")).ok()); // at once: nothing to ask
}

TEST_F(RemoteFixture, WithoutAWindowSystemTheFocusedTabIsThePick) {
    server.page(S("/login"), logonPage("Bank Logon", "alice", "pw1"));
    ASSERT_EQ(browser->open(server.url(S("/login"))), RemoteBrowser::OpenResult::Opened);
    RemotePage* tab = tabShowing(S("/login"));
    ASSERT_NE(tab, nullptr);
    for (int i = 0; i < 50 && tab->readyState() != S("complete"); ++i)
        WaitMs(100);
    BrowserSelection selection;
    BrowserSelection::Desktop desktop;
    desktop.focusedTab = [this]() -> std::optional<BrowserSelection::Desktop::Tab> {
        RemotePage* page = browser->focusedPage();
        if (!page || !page->locationName())
            return std::nullopt;
        return BrowserSelection::Desktop::Tab{*page->locationName(), page->targetId()};
    };
    EXPECT_EQ(selection.Timer4_Timer(desktop, S("Chromium")), S("Bank Logon"));
    qint16 tries = -1;
    EXPECT_EQ(selection.FindSelectedBrowserDocument(tries, *browser, S("chromium")), tab);
    EXPECT_EQ(tries, 0);

    // Identification on the picked tab, as a capture runs it.
    nav.setSelection(&selection);
    state.CaptureMask = 6;
    QString url = NavController::kCaptureSelectedWindow, user, pass;
    qint16 found = 0;
    nav.IdentifyLogonFields(tries, url, user, pass, found);
    EXPECT_EQ(tries, 0);
    EXPECT_EQ(found, 3);
    EXPECT_EQ(user, S("alice"));
    EXPECT_EQ(state.FieldIdents[0], S("login"));
    EXPECT_EQ(state.FieldIdents[3], S("p"));
}
