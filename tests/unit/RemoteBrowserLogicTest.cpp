// The driven desktop browser without a browser: the DevTools messages on replies recorded from
// Chromium 156, the choice of the browser program, and the pick of the browser window (Timer4).

#include "base/SettingsRecord.h"
#include "logon/BrowserChoice.h"
#include "logon/BrowserSelection.h"
#include "logon/BrowserShell.h"
#include "logon/DevToolsProtocol.h"
#include "support/FakePageDocument.h"
#include "support/FakeWindowSystem.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <map>

using namespace vqx;
using namespace vqx::devtools;

namespace {

// Converts a narrow literal to QString as UTF-8. Every expected string in this file goes through
// it.
QString S(const char* s) {
    return QString::fromUtf8(s);
}

// Recorded from Chromium 156 over --remote-debugging-pipe (ids and long fields shortened).
const char kTargets[] =
    R"({"id":2,"result":{"targetInfos":[{"targetId":"5932","type":"browser_ui","title":"",)"
    R"("url":"chrome://omnibox-popup.top-chrome/","attached":false},{"targetId":"F783",)"
    R"("type":"page","title":"Bank Logon","url":"http://127.0.0.1:8080/login",)"
    R"("attached":false}]}})";
// An event: it has no id, and its sessionId sits inside params, not in the envelope.
const char kAttached[] =
    R"({"method":"Target.attachedToTarget","params":{"sessionId":"FC49","targetInfo":)"
    R"({"targetId":"F783","type":"page"},"waitingForDebugger":false}})";
// A reply whose sessionId appears only inside result.
const char kAttachReply[] = R"({"id":3,"result":{"sessionId":"FC49"}})";
// The evaluated value is a string that itself holds JSON text.
const char kCallReply[] =
    R"({"id":5,"result":{"result":{"type":"string","value":"{\"ok\":true,\"r\":[\"x\",\"\",true]}"}},"sessionId":"C054"})";
// The call ran but the script threw: result carries exceptionDetails next to an error object.
const char kThrown[] =
    R"({"id":6,"result":{"result":{"type":"object","subtype":"error","className":"Error",)"
    R"("description":"Error: boom"},"exceptionDetails":{"exceptionId":1,"text":"Uncaught"}},)"
    R"("sessionId":"C054"})";
const char kNoContext[] =
    R"({"id":7,"error":{"code":-32000,"message":"Cannot find context with specified id"},"sessionId":"FC49"})";
const char kNoMethod[] =
    R"({"id":8,"error":{"code":-32601,"message":"'Nope.nope' wasn't found"},"sessionId":"FC49"})";
// An event whose sessionId is in the envelope itself.
const char kInspectorDetached[] =
    R"({"method":"Inspector.detached","params":{"reason":"Render process gone."},"sessionId":"FC49"})";
// Here the detached session is named only inside params.
const char kDetached[] =
    R"({"method":"Target.detachedFromTarget","params":{"sessionId":"FC49","targetId":"F783"}})";
// Names only a targetId; there is no session at all.
const char kDestroyed[] = R"({"method":"Target.targetDestroyed","params":{"targetId":"F783"}})";

} // namespace

TEST(DevToolsMessages, RecordedRepliesErrorsAndEvents) {
    struct Case {
        const char* json;
        Message::Kind kind;
        qint64 id;
        const char* session;
        const char* method;
        int errorCode;
    };
    // The session is read from the envelope only, which is why kAttached and kAttachReply expect
    // "". id is -1 for events, for invalid text and for unusable ids. {"id":9} keeps id 9 but is
    // Invalid, since it has neither result nor error.
    const Case cases[] = {
        {kTargets, Message::Kind::Reply, 2, "", "", 0},
        {kAttached, Message::Kind::Event, -1, "", "Target.attachedToTarget", 0},
        {kAttachReply, Message::Kind::Reply, 3, "", "", 0},
        {kCallReply, Message::Kind::Reply, 5, "C054", "", 0},
        {kNoContext, Message::Kind::Error, 7, "FC49", "", -32000},
        {kNoMethod, Message::Kind::Error, 8, "FC49", "", -32601},
        {kInspectorDetached, Message::Kind::Event, -1, "FC49", "Inspector.detached", 0},
        {"not json", Message::Kind::Invalid, -1, "", "", 0},
        {"[1,2]", Message::Kind::Invalid, -1, "", "", 0},
        {R"({"id":9})", Message::Kind::Invalid, 9, "", "", 0},
        // Ids that answer no call of ours: past 2^63, negative, fractional.
        {R"({"id":6.7e66,"result":{}})", Message::Kind::Invalid, -1, "", "", 0},
        {R"({"id":-4,"result":{}})", Message::Kind::Invalid, -1, "", "", 0},
        {R"({"id":2.5,"result":{}})", Message::Kind::Invalid, -1, "", "", 0},
    };
    for (const Case& c : cases) {
        // The trace prints the JSON of the failing case.
        SCOPED_TRACE(c.json);
        const Message m = parseMessage(c.json);
        EXPECT_EQ(m.kind, c.kind);
        EXPECT_EQ(m.id, c.id);
        EXPECT_EQ(m.sessionId, S(c.session));
        EXPECT_EQ(m.method, S(c.method));
        EXPECT_EQ(m.errorCode, c.errorCode);
    }
    // The error's message text is kept beside its code.
    EXPECT_EQ(parseMessage(kNoContext).errorMessage, S("Cannot find context with specified id"));

    // parseTargets keeps every target in reply order, the browser_ui one included, so index 1 is
    // the page.
    const std::vector<TargetInfo> targets = parseTargets(parseMessage(kTargets).result);
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_EQ(targets[1].type, S("page"));
    EXPECT_EQ(targets[1].title, S("Bank Logon"));
    EXPECT_EQ(targets[1].url, S("http://127.0.0.1:8080/login"));

    // evaluatedValue unwraps result.result.value. The value stays the string itself, not parsed
    // JSON.
    const std::optional<QJsonValue> value = evaluatedValue(parseMessage(kCallReply).result);
    ASSERT_TRUE(value);
    EXPECT_EQ(value->toString(), S(R"({"ok":true,"r":["x","",true]})"));
    EXPECT_FALSE(evaluatedValue(parseMessage(kThrown).result)); // the script threw
}

TEST(DevToolsMessages, CallsAreOneCompactObjectEndedByNul) {
    // The arguments are the id, the method, the params and the session.
    const QByteArray call = buildCall(
        7, S("Runtime.callFunctionOn"),
        QJsonObject{{S("arguments"), QJsonArray{QJsonObject{{S("value"), S("a\"b\0c")}}}}},
        S("FC49"));
    // The single NUL is the frame end that FrameSplitter cuts on.
    ASSERT_TRUE(call.endsWith('\0'));
    EXPECT_EQ(call.count('\0'), 1); // a NUL inside a value is escaped, never a message end
    // chopped(1) drops the terminator so that the rest parses as one JSON document.
    const QJsonObject o = QJsonDocument::fromJson(call.chopped(1)).object();
    EXPECT_EQ(o.value(S("id")).toInt(), 7);
    EXPECT_EQ(o.value(S("method")).toString(), S("Runtime.callFunctionOn"));
    EXPECT_EQ(o.value(S("sessionId")).toString(), S("FC49"));
    // A call without a session carries no sessionId key at all, not an empty one.
    EXPECT_FALSE(QJsonDocument::fromJson(buildCall(1, S("Target.getTargets")).chopped(1))
                     .object()
                     .contains(S("sessionId")));
}

TEST(DevToolsMessages, SplitterCutsTheStreamAtNulWhateverTheReadSizes) {
    // Three messages, but kTargets is never ended by a NUL, so only two may come out.
    const QByteArray stream = QByteArray(kAttachReply) + '\0' + kDetached + '\0' + kTargets;
    // Chunk sizes of one byte, seven bytes, and a size no message here reaches check cuts on every
    // boundary.
    for (int chunk : {1, 7, 1000}) {
        FrameSplitter splitter;
        std::vector<QByteArray> got;
        for (qsizetype i = 0; i < stream.size(); i += chunk) {
            splitter.append(stream.mid(i, chunk));
            // One chunk can complete several messages, so next() is drained after each append.
            while (std::optional<QByteArray> m = splitter.next())
                got.push_back(*m);
        }
        ASSERT_EQ(got.size(), 2u) << chunk; // the last one has not ended yet
        EXPECT_EQ(got[0], QByteArray(kAttachReply));
        EXPECT_EQ(got[1], QByteArray(kDetached));
    }
    FrameSplitter endless;
    // kMaxMessageBytes + 1 bytes without a NUL overflow the splitter. The NUL appended next ends
    // that oversized message, yet next() still returns nothing.
    endless.append(QByteArray(FrameSplitter::kMaxMessageBytes + 1, 'x'));
    endless.append(QByteArray("{}\0", 3));
    EXPECT_TRUE(endless.overflowed());
    EXPECT_FALSE(endless.next());
    // The limit holds for the unended part even when complete messages come before it, in
    // the same chunk or still untaken in the buffer.
    for (const bool taken : {false, true}) {
        FrameSplitter behind;
        // The leading "{}" is a complete message and does not count toward the limit.
        behind.append(QByteArray("{}\0", 3) + QByteArray(FrameSplitter::kMaxMessageBytes / 2, 'x'));
        if (taken) {
            EXPECT_EQ(behind.next(), QByteArray("{}"));
        }
        // With an even limit, the two runs of x add up to kMaxMessageBytes + 1 unended bytes,
        // whether or not "{}" was taken first.
        behind.append(QByteArray(FrameSplitter::kMaxMessageBytes / 2 + 1, 'x'));
        EXPECT_TRUE(behind.overflowed()) << taken;
    }
}

TEST(DevToolsMessages, PendingCallsSettleByIdAndSessionAndEndWhenTheirPageCloses) {
    // Each open returns a fresh id tied to the session given. An empty session marks a
    // browser-level call.
    PendingCalls calls;
    const qint64 browserCall = calls.open(QString());
    const qint64 pageCall = calls.open(S("FC49"));
    const qint64 otherPage = calls.open(S("C054"));
    // Builds a reply envelope for any id and session, so answers can be sent to the wrong session
    // on purpose.
    const auto reply = [](qint64 id, const char* session) {
        return parseMessage(QStringLiteral(R"({"id":%1,"result":{"x":1},"sessionId":"%2"})")
                                .arg(id)
                                .arg(S(session))
                                .toUtf8());
    };
    // An answer that names the wrong session is not this call's answer.
    EXPECT_FALSE(calls.feed(reply(pageCall, "C054")));
    // find only looks the call up; it stays among the pending calls.
    EXPECT_EQ(calls.find(pageCall)->state, Outcome::State::Waiting);
    // The page closes while its call waits: the call ends at once, the others wait on.
    EXPECT_FALSE(calls.feed(parseMessage(kDetached)));
    // The feed above returned false even though it ended pageCall. Here feed is true only for the
    // two answers that settle a waiting call.
    EXPECT_EQ(calls.find(pageCall)->state, Outcome::State::Gone);
    // Only calls on session FC49, the one kDetached names in params, were ended.
    EXPECT_EQ(calls.find(otherPage)->state, Outcome::State::Waiting);
    EXPECT_EQ(calls.find(browserCall)->state, Outcome::State::Waiting);
    // A late answer for the gone call changes nothing.
    EXPECT_FALSE(calls.feed(reply(pageCall, "FC49")));
    EXPECT_EQ(calls.find(pageCall)->state, Outcome::State::Gone);

    // An error answer for otherPage under its own session, C054.
    const Message error =
        parseMessage(QStringLiteral(R"({"id":%1,"error":{"code":-32000,"message":"Cannot find )"
                                    R"(context with specified id"},"sessionId":"C054"})")
                         .arg(otherPage)
                         .toUtf8());
    EXPECT_TRUE(calls.feed(error));
    EXPECT_EQ(calls.find(otherPage)->state, Outcome::State::Failed);
    EXPECT_EQ(calls.find(otherPage)->error, S("Cannot find context with specified id"));

    // A reply without a sessionId matches the call opened with an empty session.
    EXPECT_TRUE(calls.feed(parseMessage(
        QStringLiteral(R"({"id":%1,"result":{"targetInfos":[]}})").arg(browserCall).toUtf8())));
    // take hands the outcome over and removes the call, so a second take finds nothing.
    const std::optional<Outcome> done = calls.take(browserCall);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->state, Outcome::State::Done);
    EXPECT_TRUE(done->result.contains(S("targetInfos")));
    EXPECT_FALSE(calls.take(browserCall)); // taken once

    // Inspector.detached names the session in its envelope; the browser ending ends them all.
    const qint64 again = calls.open(S("FC49"));
    // FC49 is opened again after its earlier call ended. The feed result below is not checked.
    const qint64 last = calls.open(QString());
    calls.feed(parseMessage(kInspectorDetached));
    EXPECT_EQ(calls.find(again)->state, Outcome::State::Gone);
    // Only last is still waiting: pageCall and again are Gone, otherPage Failed, and browserCall
    // was taken.
    EXPECT_EQ(calls.waiting(), 1u);
    // allGone ends every remaining call, browser-level ones included.
    calls.allGone();
    EXPECT_EQ(calls.find(last)->state, Outcome::State::Gone);
    EXPECT_EQ(calls.waiting(), 0u);

    // destroyedTarget gives the targetId only for the destroyed event; detachedSession gives
    // nothing for it.
    EXPECT_EQ(destroyedTarget(parseMessage(kDestroyed)), S("F783"));
    EXPECT_FALSE(detachedSession(parseMessage(kDestroyed)));
    EXPECT_FALSE(destroyedTarget(parseMessage(kAttachReply)));
}

// ---- the browser program ----------------------------------------------------------------------

TEST(BrowserChoice, PathThenDesktopDefaultThenTheFixedLists) {
    // Each case fakes the settings path, the desktop default and the installed programs. The
    // wanted fields are all empty when nothing may be chosen.
    struct Case {
        const char* name;
        const char* browserPath;
        const char* desktopDefault;
        std::vector<const char*> installed; // on the search path as /usr/bin/<name>
        const char* wantPath;
        const char* wantExe;
        const char* wantToken;
        bool family;
        // Defaults to false, so Chromium-family cases leave it out.
        bool firefox = false;
    };
    // Traced through the cases: a set path that cannot run yields nothing, even with chromium
    // installed. A set path of neither family is still used, its token taken from the name before
    // the dot. When the default is of neither family, the fixed lists decide. vivaldi beats
    // firefox, and firefox-esr beats firefox, whatever order the installed names come in.
    const Case cases[] = {
        {"set path",
         "/opt/brave/brave-browser",
         "",
         {},
         "/opt/brave/brave-browser",
         "brave-browser",
         "Brave",
         true},
        {"set path not runnable", "/nope/chromium", "", {"chromium"}, "", "", "", false},
        {"set path of neither family",
         "/usr/bin/otherbrowser.sh",
         "",
         {"chromium"},
         "/usr/bin/otherbrowser.sh",
         "otherbrowser.sh",
         "otherbrowser",
         false},
        {"set path a Firefox",
         "/usr/lib/firefox-esr/firefox-esr",
         "chromium.desktop",
         {"chromium"},
         "/usr/lib/firefox-esr/firefox-esr",
         "firefox-esr",
         "Firefox",
         false,
         true},
        {"desktop default first",
         "",
         "google-chrome.desktop",
         {"chromium", "google-chrome"},
         "/usr/bin/google-chrome",
         "google-chrome",
         "Google Chrome",
         true},
        {"desktop default a Firefox",
         "",
         "firefox-esr.desktop",
         {"chromium", "firefox-esr"},
         "/usr/bin/firefox-esr",
         "firefox-esr",
         "Firefox",
         false,
         true},
        {"default of neither family",
         "",
         "epiphany.desktop",
         {"epiphany", "firefox", "vivaldi"},
         "/usr/bin/vivaldi",
         "vivaldi",
         "Vivaldi",
         true},
        {"no Chromium: the first Firefox",
         "",
         "epiphany.desktop",
         {"firefox", "firefox-esr"},
         "/usr/bin/firefox-esr",
         "firefox-esr",
         "Firefox",
         false,
         true},
        {"list order",
         "",
         "",
         {"microsoft-edge", "chromium"},
         "/usr/bin/chromium",
         "chromium",
         "Chromium",
         true},
        {"none installed", "", "epiphany.desktop", {"epiphany"}, "", "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only BrowserPath is set; every other setting keeps its default.
        Settings s;
        s.BrowserPath = S(c.browserPath);
        BrowserProbe probe;
        probe.defaultDesktopFile = [&] { return S(c.desktopDefault); };
        // An installed name is found as /usr/bin/<name>; any other name is not found.
        probe.findExecutable = [&](const QString& name) {
            for (const char* i : c.installed)
                if (name == S(i))
                    return S("/usr/bin/") + name;
            return QString();
        };
        // Only paths under /nope count as not runnable.
        probe.isExecutable = [](const QString& path) { return !path.startsWith(S("/nope")); };
        const BrowserProgram p = chooseBrowser(s, probe);
        EXPECT_EQ(p.path, S(c.wantPath));
        EXPECT_EQ(p.exeName, S(c.wantExe));
        EXPECT_EQ(p.titleToken, S(c.wantToken));
        EXPECT_EQ(p.chromiumFamily, c.family);
        EXPECT_EQ(p.firefox, c.firefox);
    }
    EXPECT_EQ(titleTokenFor(S("iexplore.exe")), S("Internet Explorer"));
    // The token is the name before its dot, with letter case kept.
    EXPECT_EQ(titleTokenFor(S("MyBrowser.EXE")), S("MyBrowser"));
    EXPECT_EQ(titleTokenFor(S("otherbrowser")), QString()); // no "." and not of the family
    // The names the windows show: never the Windows browser's.
    EXPECT_EQ(browserDisplayName(S("chromium-browser")), S("Chromium"));
    EXPECT_EQ(browserDisplayName(S("google-chrome-stable")), S("Google Chrome"));
    EXPECT_EQ(browserDisplayName(S("firefox-esr")), S("Firefox"));
    // The suffix is dropped and the first letter raised.
    EXPECT_EQ(browserDisplayName(S("mybrowser.exe")), S("Mybrowser"));
    EXPECT_EQ(browserDisplayName(QString()), QString());
}

TEST(BrowserChoice, OnlyWebAndFileAddressesAreOpenedAndNeverAsAnOption) {
    // Traced: the text is trimmed, the scheme and host are lowered, and spaces become %20. A bare
    // host gets https, and an absolute path becomes a file URL. A file URL naming a server, any
    // other scheme, a scheme without a host, and empty text all give "".
    const std::pair<const char*, const char*> cases[] = {
        {"https://bank.example/login", "https://bank.example/login"},
        {"  HTTP://Bank.Example/a b ", "http://bank.example/a%20b"},
        // Without a scheme: https, the host as stored (never plain http).
        {"www.bank.example", "https://www.bank.example"},
        {"www.bank.example/login?next=/", "https://www.bank.example/login?next=/"},
        {"localhost:8080/login", "https://localhost:8080/login"}, // a host and port
        {"file:///home/u/logon.htm", "file:///home/u/logon.htm"},
        {"/home/u/a b.htm", "file:///home/u/a%20b.htm"}, // a local path
        {"file://server/share/x.htm", ""},
        {"javascript:alert(1)", ""},
        {" JavaScript:alert(1)", ""},
        {"data:text/html,<b>x</b>", ""},
        {"mailto:a@bank.example", ""},
        {"about:blank", ""},
        {"ftp://files.example/", ""},
        {"chrome://settings", ""},
        {"http://", ""},
        {"", ""},
    };
    for (const auto& [in, want] : cases) {
        EXPECT_EQ(openableUrl(S(in)), S(want)) << in;
    }
    // Whatever the text, what is handed over never begins like a switch.
    for (const char* in : {"-", "--no-sandbox", "--user-data-dir=/tmp", "-x http://a.example"})
        EXPECT_FALSE(openableUrl(S(in)).startsWith(QLatin1Char('-'))) << in;
}

// ---- the pick of the browser window -----------------------------------------------------------

TEST(BrowserSelection, TheWindowBroughtForwardLastWithTheTokenIsTheSelection) {
    test::FakeWindowSystem ws;
    // Windows added with 42, the number also given to the Desktop below, belong to the program
    // itself.
    const WindowId main = ws.add(S("Vellumark QX - Chromium"), 42); // the program itself
    const WindowId first = ws.add(S("Bank Logon - Chromium"), 7);
    const WindowId second = ws.add(S("Mail - CHROMIUM"), 7);
    const WindowId editor = ws.add(S("notes.txt - Editor"), 9);
    const WindowId ownPopup = ws.add(S("Help - Chromium"), 42);
    BrowserSelection sel;
    // No focused-tab callback is given, so only the window system can supply a pick.
    BrowserSelection::Desktop d{&ws, main, 42, {}};
    const QString token = S("Chromium");

    struct Step {
        WindowId front;
        WindowId wantSelected;
        // nullopt means the tick reported no change in the pick.
        std::optional<QString> wantBox;
    };
    const Step steps[] = {
        {main, 0, std::nullopt},                    // the main window is never picked
        {first, first, S("Bank Logon - Chromium")}, //
        {editor, first, std::nullopt},              // not a browser: the pick stays
        {second, second, S("Mail - CHROMIUM")},     // any letter case
        {ownPopup, second, std::nullopt},           // nor any other window of the program
        {main, second, std::nullopt},               //
        {first, first, S("Bank Logon - Chromium")}, // the last brought forward wins
    };
    for (const Step& s : steps) {
        // Each tick looks only at the window brought forward at that moment.
        ws.front = s.front;
        EXPECT_EQ(sel.Timer4_Timer(d, token), s.wantBox) << s.front;
        EXPECT_EQ(sel.SelectedBrowserWnd, s.wantSelected) << s.front;
    }
    // The picked window closes: the pick and the box are emptied on the next tick.
    ws.windows[first].visible = false;
    // The pick's window is hidden and the front window is no browser. The next tick must drop the
    // pick, not keep it.
    ws.front = editor;
    // An empty string, unlike nullopt, tells the caller to clear the box.
    EXPECT_EQ(sel.Timer4_Timer(d, token), QString());
    EXPECT_EQ(sel.SelectedBrowserWnd, 0u);
    // Without a token nothing can be picked.
    ws.front = second;
    // With an empty token nothing matches, not even the browser window at the front.
    EXPECT_EQ(sel.Timer4_Timer(d, QString()), std::nullopt);
    EXPECT_EQ(sel.SelectedBrowserWnd, 0u);
}

TEST(BrowserSelection, WithoutAWindowSystemTheBrowsersFocusedTabIsThePick) {
    test::FakeWindowSystem ws;
    // With the window system marked unavailable, the pick comes from the focused-tab callback.
    ws.isAvailable = false;
    using FocusedTab = BrowserSelection::Desktop::Tab;
    std::optional<FocusedTab> focused;
    BrowserSelection sel;
    BrowserSelection::Desktop d{&ws, 0, 0, [&] { return focused; }};
    // No focused tab yet, so nothing is picked and the tick reports no change.
    EXPECT_EQ(sel.Timer4_Timer(d, S("Chromium")), std::nullopt);
    focused = FocusedTab{S("Bank Logon"), S("T1")};
    EXPECT_EQ(sel.Timer4_Timer(d, S("Chromium")), S("Bank Logon"));
    // kFocusedTab stands in for a window id, and the tab's id is kept beside the title.
    EXPECT_EQ(sel.SelectedBrowserWnd, BrowserSelection::kFocusedTab);
    EXPECT_EQ(sel.SelectedTabId, S("T1"));
    focused.reset(); // the browser lost the focus: the pick stays
    EXPECT_EQ(sel.Timer4_Timer(d, S("Chromium")), std::nullopt);
    // The earlier pick and its title survive a tick without a focused tab.
    EXPECT_EQ(sel.SelectedBrowserTitle, S("Bank Logon"));
    // A null window system also falls back to the callback.
    BrowserSelection::Desktop none{nullptr, 0, 0, [] {
                                       return std::optional<FocusedTab>({S("Mail"), S("T2")});
                                   }};
    EXPECT_EQ(sel.Timer4_Timer(none, S("Chromium")), S("Mail"));
}

namespace {

// A fake browser tab with a given program path, title and address. It offers no window handle, and
// its tab id is empty unless a test sets it.
struct Tab : ShellBrowserWindow {
    Tab(const char* program, const char* title, const char* url)
        : path(S(program)), title(S(title)) {
        page.pageUrl = S(url);
    }
    PageDocument* document() override { return &page; }
    std::optional<QString> fullProgramPath() override { return path; }
    std::optional<quint64> windowHandle() override { return std::nullopt; }
    std::optional<QString> locationName() override { return title; }
    std::optional<QString> locationUrl() override { return page.pageUrl; }
    QString tabId() const override { return id; }
    QString path, title, id;
    test::FakePageDocument page;
};

struct Tabs : BrowserShell {
    // Returns the tabs in list order, which is the order they are searched.
    std::vector<ShellBrowserWindow*> windows() override { return list; }
    std::vector<ShellBrowserWindow*> list;
};

} // namespace

TEST(BrowserSelection, TheSelectedWindowsDocumentIsFoundByTitleOrAddress) {
    // The same title and address as bank, but from another program, so it must never match.
    Tab other("/usr/bin/otherbrowser", "Bank Logon", "https://bank.example/");
    Tab news("/usr/bin/chromium", "News", "https://news.example/");
    Tab bank("/usr/bin/chromium", "Bank Logon", "https://bank.example/");
    Tab untitled("/usr/bin/chromium", "", "https://mail.example/inbox");
    // Background tabs whose titles are a part of every window title.
    Tab dash("/usr/bin/chromium", "-", "https://dash.example/");
    Tab login("/usr/bin/chromium", "Login", "https://evil.example/");
    Tab shown("/usr/bin/chromium", "Login", "https://shop.example/login");
    // Only shown carries a tab id, which the "T9" case looks for.
    shown.id = S("T9");
    Tabs shell;
    // dash and login come first, so a search that took any title contained in the window title
    // would find them before bank or shown.
    shell.list = {&dash, &login, &other, &news, &bank, &untitled, &shown};
    struct Case {
        const char* selectedTitle;
        const char* tabId; // the tab the picked window showed, when known
        PageDocument* want;
    };
    const Case cases[] = {
        {"Bank Logon - Chromium", "", &bank.page}, // another program's tab is never used
        {"bank logon - chromium", "", &bank.page}, // letter case
        {"Bank Logon \u2014 Mozilla Firefox", "", &bank.page}, // Firefox's separator
        {"Shop \u2014 Mozilla Firefox", "", nullptr},
        {"https://mail.example/inbox - Chromium", "", &untitled.page},
        {"Shop - Chromium", "", nullptr}, // "-" and the like are only parts of the title
        {"Shop Login - Chromium", "", nullptr},
        {"Login - Chromium", "T9", &shown.page},  // the tab the window showed, by its id
        {"Bank Logon - Chromium", "T7", nullptr}, // that tab has closed
        {"", "", nullptr},
    };
    for (const Case& c : cases) {
        BrowserSelection sel;
        // A nonzero selection; each case builds a fresh BrowserSelection.
        sel.SelectedBrowserWnd = 5;
        sel.SelectedBrowserTitle = S(c.selectedTitle);
        sel.SelectedTabId = S(c.tabId);
        // tries starts at -1 and comes back 0 when a document is found and 11 when none is.
        qint16 tries = -1;
        EXPECT_EQ(sel.FindSelectedBrowserDocument(tries, shell, S("chromium")), c.want)
            << c.selectedTitle;
        EXPECT_EQ(tries, c.want ? 0 : 11);
    }
}
