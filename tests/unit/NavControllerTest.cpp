/*
 * Unit tests, run under GoogleTest on a QCoreApplication, that drive the navigation-and-logon
 * controller against a fake in-process browser page and a scripted message presenter. Each test
 * checks what was read from the page, what was written into it, which messages were shown, and
 * whether the shared state went back to idle. The fixture builds an AppState, wires the presenter
 * and fake browser into the controller, and cuts each wait step to 1 ms, so time-outs counted in
 * about a hundred steps end quickly. Tests that need real timing raise the step and schedule
 * cancels or page events with single-shot timers on the controller. Table-driven cases cover
 * address matching, origin rules, field identification, the three entry methods, time-outs,
 * cancels, the deferred Timer2 actions and typing into the focused input.
 */
#include "logon/NavController.h"
#include "app/AppState.h"
#include "logon/BrowserShell.h"
#include "logon/LogonMessages.h"
#include "logon/Origin.h"
#include "support/FakeLocalBrowser.h"
#include "support/ScriptedPresenter.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <ostream>

using namespace vqx;
using vqx::test::FakeLocalBrowser;
using vqx::test::FakePageDocument;

// Readable texts in failure messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

// Converts UTF-8 literals so the tables can stay plain char arrays, including the case with a
// non-ASCII host name.
QString S(const char* s) {
    return QString::fromUtf8(s);
}

const QString kSite = S("https://bank.example/login");
const QString kUser = S("alice");
// The space inside the password checks that it survives the encrypt and decrypt round trip whole.
const QString kPass = S("s3cret pass");

// The messages as the user reads them.
const QString kBusy = S("\r\nYou Already Have An Auto or Direct Enter\r\n"
                        "Process Running In The Wait State.\r\n"
                        "You Can Wait For It To Complete, Or   \r\n"
                        "Cancel It On The Menu, Before\r\n"
                        "Beginning Another Navigate & Enter Process");
// The two cancel texts differ only by method; the cancel test expects the one that matches the
// row's method.
const QString kAutoCancelled = S("\r\n\r\n\r\nAuto-Enter Cancelled");
const QString kDirectCancelled = S("\r\n\r\n\r\nDirect-Enter Cancelled");
// Shown alone when the remote path never finds the page; the time-out table expects kWentToSso
// appended to it when the fake page sits on another site.
const QString kBrowserTimedOut = S("\r\nTimed - Out\r\n\r\nVellumark Will  Wait 55 Sec. For The\r\n"
                                   "Browser To Load And Navigate To\r\nThe Web Page URL Address.");
// Suffix naming the host the page ended on; it is expected only after a browser time-out where the
// fake navigated to an sso.example page.
const QString kWentToSso = S("\r\n\r\nThe Page Went To https://sso.example");
const QString kDownloadTimedOut = S("\r\n\r\nTimed - Out\r\n\r\n"
                                    "Vellumark Will  Wait 55 Sec. For The\r\n"
                                    "The Web Page Download To Complete.");
// Expected whenever Auto-Enter cannot fill a matching username and password pair, including when
// the page has moved to another origin or another site.
const QString kAutoNotFound = S("\r\n== Unknown Error ==\r\n"
                                "Unable To Auto-Enter Username - Password.\r\n"
                                "Web Page May Have Timed Out Downloading,\r\n"
                                "Or Logon Web Page May Have Changed.\r\n"
                                "If Problem Persists, Delete List Item,\r\n"
                                "And The Re-Enter It As A New List Item Set.\r\n"
                                "Or Use Direct Entry Or Manual Entry On This Page.");
// Expected when Direct-Enter polls to the end without the user ever focusing an input.
const QString kDirectTimedOut = S("Timed - Out\r\n\r\nVellumark Waits 55 Sec. For You To\r\n"
                                  "Select The Username Text Box and Then\r\n"
                                  "The Password Text Box On The Web Page, So It \r\n"
                                  "Can Direct-Enter Your  Username  and Password.");
// Expected when Direct-Enter stops because the page left the row's site after only part of the
// logon was entered.
const QString kDirectFailed = S("\r\n== Unknown Error ==\r\n"
                                "Unable To Direct-Enter Username - Password.\r\n"
                                "Web Page May Have Timed Out Downloading,\r\n"
                                "If Logon Web Page Is Visible And Problem\r\n"
                                "Persists, Use  Manual Entry On This Page.");

// The controller over the fake internal browser, with an unlocked state and scripted messages.
// Waits take 1 ms per step unless a test says otherwise.
class NavFixture : public ::testing::Test {
protected:
    // Qt allows only one application object per process, so it is created only if none exists.
    // argc and argv are static because QCoreApplication keeps references to them for as long as it
    // lives.
    void SetUp() override {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "nav";
            static char* argv[] = {name, nullptr};
            app_ = std::make_unique<QCoreApplication>(argc, argv);
        }
        // row() encrypts the password under this window password, and LoadSelectedLogon must
        // decrypt with the same one, so it has to be set before any row is built.
        state.windowPassword = S("window pw");
        // The value 1 sends navigation to the fake internal browser; the remote-browser tests set
        // 0 to route addresses to the default opener instead.
        state.settings.LocalBrowser = 1;
        state.messages.setPresenter(&presenter);
        nav.setLocalBrowser(&browser);
        // With a 1 ms step, a time-out of 100 waits ends in roughly a tenth of a second.
        nav.setWaitStep(1);
    }

    // Builds a row in the layout the controller reads: tag holds the username, icon the entry
    // method, sub[3] the address, sub[4] to sub[7] the name and id of the username box and then of
    // the password box, and key the prefix K1P followed by the encrypted password. The defaults
    // match the boxes logonForm() adds.
    ListRow row(qint16 method, const QString& url = kSite, const QString& userBox = S("login"),
                const QString& userId = S("u"), const QString& passBox = S("pw"),
                const QString& passId = S("p")) {
        ListRow r;
        r.text = S("Bank");
        r.tag = kUser;
        r.icon = method;
        r.sub[3] = url;
        r.sub[4] = userBox;
        r.sub[5] = userId;
        r.sub[6] = passBox;
        r.sub[7] = passId;
        // EncryptStr is called while a CryptSession on the same crypt object is alive; the session
        // ends when row() returns.
        CryptSession session(state.crypt);
        r.key = S("K1P") + state.crypt.EncryptStr(kPass, state.windowPassword);
        return r;
    }

    // A logon form after a search form: search box, username, password.
    struct LogonForm {
        int search, user, pass;
    };
    // Returns the indices add() gives back, in page order. Tests use them both to read values back
    // and to set the active (focused) element.
    LogonForm logonForm() {
        FakePageDocument& page = browser.page;
        return {page.add(S("text"), S("q"), S("q"), S("news"), 0),
                page.add(S("text"), S("login"), S("u"), QString(), 1),
                page.add(S("password"), S("pw"), S("p"), QString(), 1)};
    }

    // Runs `what` from the event loop `afterMs` into the process.
    void later(int afterMs, std::function<void()> what) {
        // The controller is the timer's context, so the callback is dropped if the controller is
        // destroyed first. The callback can fire only while something spins the event loop, such
        // as the controller's own waits inside startFromRow.
        QTimer::singleShot(afterMs, &nav, std::move(what));
    }

    // All five checks must hold after every finished process: no busy or status flag left set,
    // both credentials wiped, and no page document held.
    void expectIdleAfterwards() {
        EXPECT_EQ(state.NavBusy, 0);
        EXPECT_EQ(state.NavStatus, 0);
        EXPECT_TRUE(nav.NavUser.isEmpty());
        EXPECT_TRUE(nav.NavPass.isEmpty());
        EXPECT_EQ(nav.NavDocument, nullptr);
    }

    // Holds the application only when this fixture created it; otherwise it stays null and the
    // existing instance is used.
    std::unique_ptr<QCoreApplication> app_;
    test::ScriptedPresenter presenter;
    AppState state;
    FakeLocalBrowser browser;
    // Declared last, so it is built after state and browser and destroyed before them, while both
    // are still valid.
    NavController nav{state};
};

} // namespace

// Each case pairs an address with the origin originOf must return. Scheme and host are lowercased,
// default ports dropped, international hosts given in their ASCII form, and a local file keeps its
// full path without query and fragment. Non-network schemes, another machine's files, scheme-less
// text and the empty string all give an empty origin.
TEST(Origin, AsTheBrowserReportsIt) {
    const struct {
        const char* url;
        const char* origin;
    } cases[] = {
        {"https://Bank.Example/login?x=1", "https://bank.example"},
        {"HTTPS://bank.example:443/", "https://bank.example"},
        {"http://bank.example:80/a", "http://bank.example"},
        {"http://127.0.0.1:8080/login", "http://127.0.0.1:8080"},
        {"https://bank.example:8443", "https://bank.example:8443"},
        {"https://bücher.example/", "https://xn--bcher-kva.example"},
        {"file:///home/a/logon.htm?x#y", "file:///home/a/logon.htm"}, // each file its own
        {"file:///home/a/a%20b.htm", "file:///home/a/a%20b.htm"},
        {"file://server/share/logon.htm", ""},            // a file of another machine
        {"http://[::1]:8080/login", "http://[::1]:8080"}, // as location.origin shows it
        {"about:blank", ""},
        {"vellumark:blank", ""},
        {"javascript:alert(1)", ""},
        {"bank.example/login", ""}, // no scheme: no origin to bind a value to
        {"", ""},
    };
    // The raw address is streamed on failure so the failing case can be told apart.
    for (const auto& c : cases)
        EXPECT_EQ(originOf(S(c.url)), S(c.origin)) << c.url;
}

TEST_F(NavFixture, PageIsFoundByItsAddressAsTheFinderComparesThem) {
    const struct {
        const char* wanted;
        const char* shown;
        bool same;
    } cases[] = {
        {"https://bank.example/login", "https://bank.example/login", true},
        {"https://bank.example/login", "https://bank.example/login/", true},
        {"https://bank.example/login/", "https://bank.example/login", true},
        {"https://bank.example/Login", "HTTPS://BANK.example/login", true},
        {"www.bank.example", "http://bank.example", true}, // through the normaliser
        {"www.bank.example/", "HTTP://BANK.EXAMPLE", true},
        {"https://bank.example/login//", "https://bank.example/login", false}, // one "/" only
        {"https://bank.example/login", "https://bank.example/login?next=1", false},
        {"https://bank.example/login", "http://bank.example/login", false},
        {"https://bank.example/login", "", false}, // an empty page address never matches
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SameNavUrl(S(c.wanted), S(c.shown)), c.same) << c.wanted << " ~ " << c.shown;
        browser.page.pageUrl = S(c.shown);
        // Starting at -1 shows that the finder always writes the count back: 0 when the first look
        // matches, 1 when the single look fails.
        qint16 tries = -1;
        EXPECT_EQ(nav.FindBrowserDocument(tries, false, S(c.wanted), 0), c.same) << c.wanted;
        EXPECT_EQ(nav.NavDocument, c.same ? &browser.page : nullptr);
        EXPECT_EQ(tries, c.same ? 0 : 1);
    }
    // Quick, or no address: any page will do; a browser without a page has none.
    browser.page.pageUrl = S("https://elsewhere.example/");
    // With quick set, the wanted address is ignored and any page counts. An empty wanted address
    // likewise accepts whatever page the browser holds.
    qint16 tries = -1;
    EXPECT_TRUE(nav.FindBrowserDocument(tries, true, kSite, 0));
    EXPECT_TRUE(nav.FindBrowserDocument(tries, false, QString(), 0));
    // Without a document even a quick search fails, so the finder cannot return success with
    // nothing to hand back.
    browser.hasDocument = false;
    EXPECT_FALSE(nav.FindBrowserDocument(tries, true, QString(), 0));
    // Looking for the page must never write into it.
    EXPECT_EQ(browser.page.writes.size(), 0u);
}

// The table expects a Click to show the busy message with or without an address. DoubleClick and
// Menu show it only for rows that have one, so a busy start on an empty address stays silent.
TEST_F(NavFixture, BusyMessageRefusesASecondStart) {
    const struct {
        NavEntry entry;
        bool withUrl;
        bool message;
    } cases[] = {
        // The click tests busy before the address, the others after it.
        {NavEntry::Click, true, true},       {NavEntry::Click, false, true},
        {NavEntry::DoubleClick, true, true}, {NavEntry::DoubleClick, false, false},
        {NavEntry::Menu, true, true},        {NavEntry::Menu, false, false},
    };
    for (const auto& c : cases) {
        presenter.shown.clear();
        // NavStatus is cleared so that busy alone explains the refusal.
        state.NavBusy = 1;
        state.NavStatus = 0;
        nav.startFromRow(row(kAutoEnter, c.withUrl ? kSite : QString()), c.entry);
        ASSERT_EQ(presenter.shown.size(), c.message ? 1u : 0u) << int(c.entry) << c.withUrl;
        if (c.message) {
            EXPECT_EQ(presenter.shown[0].text, kBusy);
            EXPECT_EQ(presenter.shown[0].style, 1);
        }
        // The running process is untouched.
        EXPECT_EQ(state.NavBusy, 1);
        // A refused start must not navigate; otherwise the running process's page would be
        // replaced.
        EXPECT_TRUE(browser.navigations.isEmpty());
    }
    state.NavBusy = 0;
    // With no busy flag, a row that is nullopt must still not navigate.
    nav.startFromRow(std::nullopt, NavEntry::Menu); // an empty list
    EXPECT_TRUE(browser.navigations.isEmpty());
}

// A valid key gives back the plain password. The loop runs after that success, so it also shows
// that a key which is only the prefix, has another prefix, is too short or is empty clears the
// earlier NavPass, while NavUser still comes from the tag.
TEST_F(NavFixture, LoadSelectedLogonTakesTheUsernameAndDecryptsThePassword) {
    ListRow r = row(kAutoEnter);
    nav.LoadSelectedLogon(r);
    EXPECT_EQ(nav.NavUser, kUser);
    EXPECT_EQ(nav.NavPass, kPass);
    for (const char* key : {"K1P", "P1abc", "K1", ""}) { // no password, malformed keys
        r.key = S(key);
        nav.LoadSelectedLogon(r);
        EXPECT_EQ(nav.NavUser, kUser) << key;
        EXPECT_TRUE(nav.NavPass.isEmpty()) << key;
    }
}

// Each case lays out inputs in page order and states the identifiers and values
// IdentifyLogonFields must report. With mask 7 the found values are handed back; with mask 0 the
// given username and password are matched exactly against input values. A found pair gives tries 0
// and a missing one gives 1000.
TEST_F(NavFixture, IdentificationRecordsTheInputsHoldingTheValues) {
    struct Input {
        const char *type, *name, *id, *value;
    };
    const struct Case {
        const char* what;
        std::vector<Input> inputs;
        qint16 mask;
        const char* givenUser; // when the mask does not take it
        const char* givenPass;
        qint16 tries;
        // In order: name and id of the username input, then name and id of the password input.
        std::array<const char*, 4> idents;
        const char* user; // as handed back
        const char* pass;
    } cases[] = {
        {"search box before the username: the last text before the password",
         {{"text", "q", "q", "news"},
          {"text", "login", "u", "alice"},
          {"password", "pw", "p", "x1"}},
         7,
         "",
         "",
         0,
         {"login", "u", "pw", "p"},
         "alice",
         "x1"},
        {"text inputs after the password are not scanned",
         {{"text", "login", "u", "alice"}, {"password", "pw", "p", "x1"}, {"text", "z", "z", "zz"}},
         7,
         "",
         "",
         0,
         {"login", "u", "pw", "p"},
         "alice",
         "x1"},
        {"password first: the scan stops at the first text after it",
         {{"password", "pw", "p", "x1"}, {"text", "login", "u", "alice"}, {"text", "z", "z", "zz"}},
         7,
         "",
         "",
         0,
         {"login", "u", "pw", "p"},
         "alice",
         "x1"},
        {"empty inputs are no candidates when the values are taken",
         {{"text", "login", "u", "alice"}, {"text", "q", "q", ""}, {"password", "pw", "p", "x1"}},
         7,
         "",
         "",
         0,
         {"login", "u", "pw", "p"},
         "alice",
         "x1"},
        {"given values match exactly, other filled inputs do not count",
         {{"text", "q", "q", "news"},
          {"text", "login", "u", "alice"},
          {"text", "x", "x", "ALICE"},
          {"password", "old", "o", "x2"},
          {"password", "pw", "p", "x1"}},
         0,
         "alice",
         "x1",
         0,
         {"login", "u", "pw", "p"},
         "alice",
         "x1"},
        {"a given username that differs in case is not found",
         {{"text", "login", "u", "alice"}, {"password", "pw", "p", "x1"}},
         4,
         "Alice",
         "",
         1000,
         {"", "", "", ""},
         "Alice",
         ""},
        {"only a password input",
         {{"password", "pw", "p", "x1"}},
         7,
         "",
         "",
         1000,
         {"", "", "", ""},
         "",
         ""},
        {"other input types are never candidates",
         {{"search", "login", "u", "alice"}, {"password", "pw", "p", "x1"}},
         7,
         "",
         "",
         1000,
         {"", "", "", ""},
         "",
         ""},
        {"types are compared without case",
         {{"TEXT", "login", "u", "alice"}, {"Password", "pw", "p", "x1"}},
         7,
         "",
         "",
         0,
         {"login", "u", "pw", "p"},
         "alice",
         "x1"},
        {"inputs without name or id give empty identifiers",
         {{"text", "", "", "alice"}, {"password", "", "", "x1"}},
         7,
         "",
         "",
         0,
         {"", "", "", ""},
         "alice",
         "x1"},
    };
    for (const Case& c : cases) {
        // The page is rebuilt for each case so no input or read count carries over.
        browser.page = FakePageDocument();
        browser.page.pageUrl = kSite;
        for (const Input& in : c.inputs)
            browser.page.add(S(in.type), S(in.name), S(in.id), S(in.value));
        // Filling with "stale" proves that cases expecting empty identifiers really overwrote
        // them.
        state.FieldIdents = {S("stale"), S("stale"), S("stale"), S("stale")};
        state.CaptureMask = c.mask;
        QString url = kSite;
        QString user = S(c.givenUser);
        QString pass = S(c.givenPass);
        qint16 tries = -1;
        qint16 found = -1;
        // found is passed in as -1 and not checked here; the next test checks it.
        nav.IdentifyLogonFields(tries, url, user, pass, found);
        EXPECT_EQ(tries, c.tries) << c.what;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(state.FieldIdents[size_t(i)], S(c.idents[size_t(i)])) << c.what << " " << i;
        EXPECT_EQ(user, S(c.user)) << c.what;
        EXPECT_EQ(pass, S(c.pass)) << c.what;
        // Every case, found or not, expects the mask reset to 0 and no write made into the page.
        EXPECT_EQ(state.CaptureMask, 0) << c.what;
        EXPECT_EQ(browser.page.writes.size(), 0u) << c.what;
    }
}

TEST_F(NavFixture, IdentificationTakesTheUrlAndWorksOnTheCaptureWindow) {
    browser.page.pageUrl = S("www.bank.example");
    browser.page.add(S("text"), S("login"), S("u"), kUser);
    browser.page.add(S("password"), S("pw"), S("p"), kPass);
    state.CaptureMask = 7;
    QString url; // not known: any page of the browser
    QString user, pass;
    qint16 tries = -1, found = 0;
    nav.IdentifyLogonFields(tries, url, user, pass, found);
    EXPECT_EQ(tries, 0);
    EXPECT_EQ(url, S("http://bank.example")); // normalised
    EXPECT_EQ(found, 3);

    state.CaptureMask = 6;
    // With this reserved address the call works on the capture window, hands back an empty
    // address, and still records the username box's name.
    url = NavController::kCaptureSelectedWindow;
    nav.IdentifyLogonFields(tries, url, user, pass, found);
    EXPECT_EQ(tries, 0);
    EXPECT_TRUE(url.isEmpty());
    EXPECT_EQ(state.FieldIdents[0], S("login"));
}

// Two failure paths and a cancel, each of which must leave all four identifiers empty and the mask
// 0.
TEST_F(NavFixture, IdentificationTimesOutOrIsCancelledWithEmptyFields) {
    browser.page.pageUrl = kSite;
    browser.page.add(S("text"), S("login"), S("u"), kUser);
    browser.page.add(S("password"), S("pw"), S("p"), kPass);
    // Resets the identifiers and mask before each call so that each check sees only that call's
    // effect.
    const auto identify = [&](const QString& wanted) {
        state.FieldIdents = {S("stale"), S("stale"), S("stale"), S("stale")};
        state.CaptureMask = 6;
        QString url = wanted, user, pass;
        qint16 tries = -1, found = 0;
        nav.IdentifyLogonFields(tries, url, user, pass, found);
        for (const QString& ident : state.FieldIdents)
            EXPECT_TRUE(ident.isEmpty());
        EXPECT_EQ(state.CaptureMask, 0);
        return tries;
    };
    // No page shows the address: 1 + 10 looks.
    EXPECT_EQ(identify(S("https://other.example/")), 11);
    // One first look plus ten retries gives 11 reads of the page address.
    EXPECT_EQ(browser.page.reads["url"], 11);
    // The page never completes: 10 waits, 11 readings.
    browser.page.state = S("interactive");
    browser.page.reads.clear();
    // An "interactive" page never counts as complete, so the readiness check is read once before
    // and once after each of 10 waits.
    EXPECT_EQ(identify(kSite), 11);
    EXPECT_EQ(browser.page.reads["readyState"], 11);
    // Cancelled: nothing is read, the caller sees the cancel.
    browser.page.state = S("complete");
    // NavStatus 1 before the call means the process is already cancelled; the test expects no form
    // read and the flag left for the caller.
    state.NavStatus = 1;
    browser.page.reads.clear();
    identify(kSite);
    EXPECT_EQ(browser.page.reads["formElements"], 0);
    EXPECT_EQ(state.NavStatus, 1); // identification leaves the ending to its caller
}

// Each case lists the recorded name and id pairs and which inputs must receive a value. The
// username goes into text, email or tel inputs that match both name and id, and the password only
// into password inputs. Types are compared without case. notFound marks cases where the not-found
// message is expected even though the username may already have been filled.
TEST_F(NavFixture, AutoEnterFillsTheInputsMatchingNameAndId) {
    struct Input {
        const char *type, *name, *id;
        bool filled;
    };
    const struct Case {
        const char* what;
        std::array<const char*, 4> recorded;
        std::vector<Input> inputs;
        bool notFound;
    } cases[] = {
        {"same name, other id is not filled",
         {"login", "u", "pw", "p"},
         {{"text", "login", "other", false},
          {"text", "login", "u", true},
          {"password", "pw", "x", false},
          {"password", "pw", "p", true}},
         false},
        {"inputs without name or id match empty identifiers",
         {"", "", "", ""},
         {{"text", "q", "", false}, {"text", "", "", true}, {"password", "", "", true}},
         false},
        {"types are compared without case",
         {"login", "u", "pw", "p"},
         {{"Text", "login", "u", true}, {"PASSWORD", "pw", "p", true}},
         false},
        {"an email box takes the username",
         {"login", "u", "pw", "p"},
         {{"email", "login", "u", true}, {"password", "pw", "p", true}},
         false},
        {"a telephone box takes the username",
         {"login", "u", "pw", "p"},
         {{"tel", "login", "u", true}, {"password", "pw", "p", true}},
         false},
        {"a password never goes into an email box",
         {"login", "u", "pw", "p"},
         {{"text", "login", "u", true}, {"email", "pw", "p", false}},
         true},
        {"the username input is filled more than once when recorded twice",
         {"login", "u", "pw", "p"},
         {{"text", "login", "u", true},
          {"text", "login", "u", true},
          {"password", "pw", "p", true}},
         false},
        {"only the name matches",
         {"login", "u", "pw", "p"},
         {{"text", "login", "", false}, {"password", "pw", "", false}},
         true},
        {"no password input", {"login", "u", "pw", "p"}, {{"text", "login", "u", true}}, true},
        {"a text input with the password's identifiers is not a password input",
         {"login", "u", "pw", "p"},
         {{"text", "login", "u", true}, {"text", "pw", "p", false}},
         true},
    };
    // Connected once for all cases; each case expects exactly one lock and then one release, so
    // the browser choice stays locked for the whole process.
    bool locked = false;
    QStringList lockChanges;
    QObject::connect(&nav, &NavController::browserChoiceLocked, [&](bool on) {
        locked = on;
        lockChanges << (on ? S("locked") : S("free"));
    });
    for (const Case& c : cases) {
        presenter.shown.clear();
        lockChanges.clear();
        browser.page = FakePageDocument();
        // Cleared so that each case proves the start itself shows the browser view.
        browser.viewShown = false;
        for (const Input& in : c.inputs)
            browser.page.add(S(in.type), S(in.name), S(in.id));
        nav.startFromRow(row(kAutoEnter, kSite, S(c.recorded[0]), S(c.recorded[1]),
                             S(c.recorded[2]), S(c.recorded[3])),
                         NavEntry::DoubleClick);
        EXPECT_EQ(browser.navigations.back(), kSite) << c.what;
        EXPECT_TRUE(browser.viewShown) << c.what;
        for (size_t i = 0; i < c.inputs.size(); ++i) {
            // Derives each input's expected value: password-type inputs that must be filled get
            // kPass, other filled inputs get kUser, and unfilled ones stay empty.
            const bool password = S(c.inputs[i].type).toLower() == S("password");
            const QString expected = c.inputs[i].filled ? (password ? kPass : kUser) : QString();
            EXPECT_EQ(browser.page.value(int(i)), expected) << c.what << " input " << i;
        }
        ASSERT_EQ(presenter.shown.size(), c.notFound ? 1u : 0u) << c.what;
        if (c.notFound) {
            EXPECT_EQ(presenter.shown[0].text, kAutoNotFound);
        }
        EXPECT_EQ(lockChanges, QStringList({S("locked"), S("free")})) << c.what;
        expectIdleAfterwards();
    }
}

// The controller wipes the username and password it entered; the list's row (whose username
// the username column shares) must come out of every method with its texts whole.
TEST_F(NavFixture, TheListRowKeepsItsUsernameWhenTheProcessWipesItsOwn) {
    // Repeats the check for all three entry methods, since each takes its own path through wiping
    // the credentials.
    for (const qint16 method : {kAutoEnter, kDirectEnter, kManualEnter}) {
        SCOPED_TRACE(method);
        browser.page = FakePageDocument();
        const LogonForm form = logonForm();
        browser.page.active = form.user; // Direct-Enter writes into the focused input
        ListRow listed = row(method);
        // The row's username column is assigned from the tag, so both refer to one implicitly
        // shared Qt buffer. The checks after the run would catch any change that reached that
        // buffer rather than the controller's own copy.
        listed.tag = QString::fromLatin1("alice"); // a buffer of its own, as decrypted
        listed.sub[1] = listed.tag;                // shown in the username column
        nav.startFromRow(listed, NavEntry::DoubleClick);
        EXPECT_EQ(listed.tag, QLatin1String("alice"));
        EXPECT_EQ(listed.sub[1], QLatin1String("alice"));
        // Only Auto-Enter fills the boxes without waiting for the user's clicks, so only its
        // values are checked here.
        if (method == kAutoEnter) {
            EXPECT_EQ(browser.page.value(form.user), QLatin1String("alice"));
            EXPECT_EQ(browser.page.value(form.pass), kPass);
        }
        expectIdleAfterwards();
    }
}

// Manual-Enter must navigate once and show the view. It must not wait for the page, write into it,
// or show any message.
TEST_F(NavFixture, ManualEnterOnlyNavigates) {
    logonForm();
    nav.startFromRow(row(kManualEnter), NavEntry::Menu);
    EXPECT_EQ(browser.navigations, QStringList({kSite}));
    EXPECT_TRUE(browser.viewShown);
    EXPECT_EQ(browser.page.writes.size(), 0u);
    EXPECT_EQ(browser.page.reads["readyState"], 0); // no wait at all
    EXPECT_TRUE(presenter.shown.empty());
    expectIdleAfterwards();
}

TEST_F(NavFixture, RemoteBrowserChoiceLeavesTheBrowserViewAndOpensTheAddress) {
    // Remote choice: the fake browser's view is set shown first so the test can see it being
    // hidden.
    state.settings.LocalBrowser = 0;
    browser.viewShown = true;
    QStringList opened;
    // The opener only records each address and reports success, so the remote path goes on as if a
    // desktop browser had opened it.
    nav.setDefaultOpener([&](const QString& url) {
        opened << url;
        return true;
    });
    nav.setBrowserProbe({}); // no Chromium-family browser on this desktop
    nav.startFromRow(row(kManualEnter), NavEntry::Menu);
    EXPECT_FALSE(browser.viewShown);
    EXPECT_TRUE(browser.navigations.isEmpty());
    EXPECT_EQ(opened, QStringList({kSite}));
    // The user hears once that nothing can be entered in such a browser.
    ASSERT_EQ(presenter.shown.size(), 1u);
    // Only this phrase of the message is fixed by the test, so it is matched with contains.
    EXPECT_TRUE(presenter.shown[0].text.contains(S("Chromium Family Browser")));

    // Without a shell the remote path never finds the page.
    nav.startFromRow(row(kAutoEnter), NavEntry::Menu);
    ASSERT_EQ(presenter.shown.size(), 2u);
    EXPECT_EQ(presenter.shown[1].text, kBrowserTimedOut);
    EXPECT_EQ(opened.size(), 2);

    // Only web and local file addresses are handed on.
    for (const char* refused : {"javascript:alert(1)", "ftp://files.example/", "data:text/html,x"})
        nav.OpenInRemoteBrowser(S(refused));
    EXPECT_EQ(opened.size(), 2);
}

TEST_F(NavFixture, BoxesThePageDoesNotShowAreDecoys) {
    // Hidden copies of the boxes come first; only the shown ones are filled or identified.
    const auto page = [&] {
        browser.page = FakePageDocument();
        browser.page.pageUrl = kSite;
        browser.page.add(S("text"), S("login"), S("u"), S("trap"));
        browser.page.add(S("password"), S("pw"), S("p"), S("trap"));
        browser.page.add(S("text"), S("login"), S("u"), S("bob"), 1);
        browser.page.add(S("password"), S("pw"), S("p"), S("x1"), 1);
        // The first two boxes carry the same name and id as the shown ones but are hidden, so only
        // visibility tells them apart.
        browser.page.elements[0].visible = false;
        browser.page.elements[1].visible = false;
    };
    page();
    nav.startFromRow(row(kAutoEnter), NavEntry::DoubleClick);
    // No message is expected: the fill must skip the hidden copies, leave their "trap" values
    // alone, and fill the shown boxes.
    EXPECT_TRUE(presenter.shown.empty());
    EXPECT_EQ(browser.page.value(0), S("trap"));
    EXPECT_EQ(browser.page.value(1), S("trap"));
    EXPECT_EQ(browser.page.value(2), kUser);
    EXPECT_EQ(browser.page.value(3), kPass);

    page();
    // Identification on the same layout must report the shown boxes' values, and found must again
    // come back 3.
    state.CaptureMask = 6;
    QString url = kSite, user, pass;
    qint16 tries = -1, found = -1;
    nav.IdentifyLogonFields(tries, url, user, pass, found);
    EXPECT_EQ(found, 3);
    EXPECT_EQ(user, S("bob"));
    EXPECT_EQ(pass, S("x1"));
    expectIdleAfterwards();
}

TEST_F(NavFixture, AutoEnterFillsBoxesDrawnLateAndTheSecondStepOfTheSameSite) {
    // The page shows no box at first; the username box comes after a few looks, and once it
    // is filled the page turns into its password step (as after the user's "Next").
    browser.page.pageUrl = kSite;
    int looks = 0;
    // The hook runs before each read of the fake page and acts only on form reads. The username
    // box appears on the fourth look, so Auto-Enter has to keep looking for it.
    browser.page.beforeRead = [&](FakePageDocument& p, const std::string& call) {
        if (call != "formElements")
            return;
        ++looks;
        if (looks == 4)
            p.add(S("email"), S("login"), S("u"));
        // Once the only box holds the username, the page turns into its password step on the same
        // origin, with a new query string and a single password box.
        if (p.elements.size() == 1 && p.elements[0].value == kUser) {
            p.elements.clear();
            p.pageUrl = kSite + S("?step=password");
            p.add(S("password"), S("pw"), S("p"));
        }
    };
    nav.startFromRow(row(kAutoEnter), NavEntry::DoubleClick);
    // The streamed text is evaluated only when the expectation fails, that is when a message
    // exists to read.
    EXPECT_TRUE(presenter.shown.empty()) << presenter.shown[0].text.toStdString();
    ASSERT_EQ(browser.page.elements.size(), 1u);
    EXPECT_EQ(browser.page.value(0), kPass);
    // Two accepted writes are expected: one for the username step and one for the password step.
    EXPECT_EQ(browser.page.acceptedWrites(), 2);
    expectIdleAfterwards();

    // A second step on another site gets nothing, and the wait ends in not found.
    presenter.shown.clear();
    browser.page = FakePageDocument();
    browser.page.pageUrl = kSite;
    browser.page.add(S("text"), S("login"), S("u"));
    // After the username is entered, the page moves to another site and shows a password box
    // there. The test expects that box left empty and the not-found message.
    browser.page.beforeRead = [&](FakePageDocument& p, const std::string& call) {
        if (call == "formElements" && p.elements[0].value == kUser && p.elements.size() == 1) {
            p.pageUrl = S("https://sso.example/login");
            p.add(S("password"), S("pw"), S("p"), QString(), 1);
        }
    };
    nav.startFromRow(row(kAutoEnter), NavEntry::DoubleClick);
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_EQ(presenter.shown[0].text, kAutoNotFound);
    EXPECT_EQ(browser.page.value(1), QString());
    expectIdleAfterwards();
}

// AcceptedOrigin returns the page's origin when it equals the set's origin, or when an http set's
// page is the https form of the same host with no explicit port. Otherwise it returns an empty
// string, which covers downgrades, other hosts, explicit-port upgrades and an empty set.
TEST_F(NavFixture, OriginsAcceptedForASet) {
    const struct {
        const char* set;
        const char* page;
        const char* accepted;
    } cases[] = {
        {"https://bank.example", "https://bank.example", "https://bank.example"},
        {"http://bank.example", "https://bank.example", "https://bank.example"}, // upgrade
        {"https://bank.example", "http://bank.example", ""},                     // downgrade
        {"http://bank.example:8080", "https://bank.example:8080", ""},
        {"http://bank.example", "https://www.bank.example", ""},
        {"http://[::1]", "https://[::1]", "https://[::1]"},
        {"http://[::1]:8080", "http://[::1]:8080", "http://[::1]:8080"},
        {"", "https://bank.example", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AcceptedOrigin(S(c.set), S(c.page)), S(c.accepted)) << c.set << " " << c.page;
}

TEST_F(NavFixture, ASecondStartWhileTheFirstOpensTheBrowserIsRefusedAsBusy) {
    // Opening the desktop browser runs the event loop; a double-click that comes meanwhile
    // must not start a second process over the first.
    state.settings.LocalBrowser = 0;
    // An empty probe finds no desktop browser of the supported family, which keeps this run to
    // opening the address.
    nav.setBrowserProbe({});
    int opened = 0;
    nav.setDefaultOpener([&](const QString&) {
        ++opened;
        // The start is re-entered from inside the first opening, only on the first call, just as a
        // double-click would arrive while the event loop runs.
        if (opened == 1)
            nav.startFromRow(row(kAutoEnter), NavEntry::DoubleClick);
        return true;
    });
    nav.startFromRow(row(kManualEnter), NavEntry::DoubleClick);
    // The inner start must not reach the opener, and the first message shown must be the busy one.
    EXPECT_EQ(opened, 1);
    ASSERT_GE(presenter.shown.size(), 1u);
    EXPECT_EQ(presenter.shown[0].text, logonmsg::busy());
    expectIdleAfterwards();
}

namespace {

// A shell window whose program path and page address are fixed at construction; the handle and
// location name are constant.
struct FakeShellWindow : ShellBrowserWindow {
    FakeShellWindow(const char* program, const char* url) : path(S(program)) {
        page.pageUrl = S(url);
    }
    PageDocument* document() override { return &page; }
    std::optional<QString> fullProgramPath() override { return path; }
    std::optional<quint64> windowHandle() override { return 1; }
    std::optional<QString> locationName() override { return S("Bank"); }
    std::optional<QString> locationUrl() override { return page.pageUrl; }
    QString path;
    FakePageDocument page;
};

// Returns whatever windows the test puts in list.
struct FakeShell : BrowserShell {
    std::vector<ShellBrowserWindow*> windows() override { return list; }
    std::vector<ShellBrowserWindow*> list;
};

} // namespace

// Windows are matched by program file name, compared without case, and the configured name is
// chromium. A window of another program is skipped even when it shows the right page.
TEST_F(NavFixture, RemoteWindowsOfAnotherProgramAreNeverUsed) {
    state.settings.LocalBrowser = 0;
    state.settings.BrowserExeName = S("chromium");
    FakeShellWindow other("/usr/bin/otherbrowser", "https://bank.example/login");
    FakeShellWindow wrongPage("/usr/lib/chromium/chromium", "https://news.example/");
    FakeShellWindow right("/usr/lib/Chromium/CHROMIUM", "https://bank.example/login/");
    FakeShell shell;
    nav.setBrowserShell(&shell);
    qint16 tries = 0;
    shell.list = {&other, &wrongPage};
    // With only the wrong program and the wrong page on offer, a full search fails.
    EXPECT_FALSE(nav.FindBrowserDocument(tries, false, kSite, 0));
    // A quick search takes any window of the configured program, so it returns the news page.
    EXPECT_TRUE(nav.FindBrowserDocument(tries, true, kSite, 0)); // quick: any window of it
    EXPECT_EQ(nav.NavDocument, &wrongPage.page);
    shell.list = {&other, &wrongPage, &right};
    // Once the window with the trailing-slash address is listed, the full search picks it over the
    // earlier windows.
    EXPECT_TRUE(nav.FindBrowserDocument(tries, false, kSite, 0));
    EXPECT_EQ(nav.NavDocument, &right.page);
}

// Each case lets one wait run out and checks how many times the relevant property was read and
// which message followed.
TEST_F(NavFixture, TimeOutsReportAfterTheirCounts) {
    enum Setup { NeverShown, NeverComplete, NeverFocused };
    const struct Case {
        const char* what;
        qint16 method;
        Setup setup;
        const char* readCounted;
        int reads;
        QString message;
    } cases[] = {
        // 1 look + 100 waits each followed by a look.
        // The page went to another site, which the message names.
        {"auto: browser never shows the page", kAutoEnter, NeverShown, "url", 101,
         kBrowserTimedOut + kWentToSso},
        {"direct: browser never shows the page", kDirectEnter, NeverShown, "url", 101,
         kBrowserTimedOut + kWentToSso},
        {"auto: download never completes", kAutoEnter, NeverComplete, "readyState", 101,
         kDownloadTimedOut},
        {"direct: download never completes", kDirectEnter, NeverComplete, "readyState", 101,
         kDownloadTimedOut},
        // A poll, then a wait, 100 times.
        {"direct: the user never clicks an input", kDirectEnter, NeverFocused, "activeElement", 100,
         kDirectTimedOut},
    };
    for (const Case& c : cases) {
        presenter.shown.clear();
        browser.page = FakePageDocument();
        logonForm();
        // Sets up the page the browser shows after navigating: another site for NeverShown, a page
        // stuck loading for NeverComplete, and the right page otherwise.
        browser.onNavigate = [&](FakeLocalBrowser& b, const QString& url) {
            b.page.pageUrl = c.setup == NeverShown ? S("https://sso.example/other") : url;
            b.page.state = c.setup == NeverComplete ? S("loading") : S("complete");
        };
        nav.startFromRow(row(c.method), NavEntry::Menu);
        EXPECT_EQ(browser.page.reads[c.readCounted], c.reads) << c.what;
        ASSERT_EQ(presenter.shown.size(), 1u) << c.what;
        EXPECT_EQ(presenter.shown[0].text, c.message) << c.what;
        EXPECT_EQ(presenter.shown[0].style, 1) << c.what;
        // No time-out may leave any write accepted in the page.
        EXPECT_EQ(browser.page.acceptedWrites(), 0) << c.what;
        expectIdleAfterwards();
    }
}

TEST_F(NavFixture, CancelFromTheMenuEndsTheWaitWithItsMessage) {
    const struct Case {
        qint16 method;
        bool pageShown; // else the browser never shows the address
        QString message;
    } cases[] = {
        {kAutoEnter, false, kAutoCancelled},
        {kDirectEnter, false, kDirectCancelled},
        {kDirectEnter, true, kDirectCancelled}, // while polling for the user's clicks
    };
    // 20 ms steps and a cancel scheduled 60 ms in, so the cancel lands while the process is still
    // waiting.
    nav.setWaitStep(20);
    for (const Case& c : cases) {
        presenter.shown.clear();
        browser.page = FakePageDocument();
        logonForm();
        browser.onNavigate = [&](FakeLocalBrowser& b, const QString& url) {
            // The page is either the row's address, so Direct-Enter reaches its click polling, or
            // another site, so the finder keeps waiting.
            b.page.pageUrl = c.pageShown ? url : S("https://sso.example/other");
        };
        later(60, [&] { nav.mnu1CancelAutoNav(); });
        nav.startFromRow(row(c.method), NavEntry::Menu);
        ASSERT_EQ(presenter.shown.size(), 1u);
        EXPECT_EQ(presenter.shown[0].text, c.message);
        EXPECT_EQ(browser.page.acceptedWrites(), 0);
        expectIdleAfterwards();
    }
    // A cancel while nothing waits is not kept for the next process.
    nav.mnu1CancelAutoNav();
    EXPECT_EQ(state.NavStatus, 0);
}

TEST_F(NavFixture, ClosingTheMainWindowEndsTheWaitSilentlyAndTimer2ClosesIt) {
    // 20 ms steps keep the finder waiting long enough for the close request scheduled 60 ms in.
    nav.setWaitStep(20);
    browser.onNavigate = [](FakeLocalBrowser& b, const QString&) {
        b.page.pageUrl = S("https://bank.example/other"); // never the set's page
    };
    bool mayClose = true;
    later(60, [&] {
        // Asking to close during a wait returns false, and the wait then ends silently with the
        // close deferred to Timer2.
        mayClose = nav.mayCloseMainWindow();
        nav.mnu1CancelAutoNav(); // a cancel does not undo the closing
    });
    int closes = 0;
    // The close signal must come only after the process has cleared its busy flag.
    QObject::connect(&nav, &NavController::closeMainWindow, [&] {
        ++closes;
        EXPECT_EQ(state.NavBusy, 0);
    });
    nav.startFromRow(row(kAutoEnter), NavEntry::Menu);
    EXPECT_FALSE(mayClose);
    EXPECT_TRUE(presenter.shown.empty()); // no message
    // Deferred action 1 is the pending close; Timer2 is expected to be running with a 500 ms
    // interval.
    EXPECT_EQ(state.DeferredAction, 1);
    EXPECT_TRUE(nav.timer2().isActive());
    EXPECT_EQ(nav.timer2().interval(), 500);
    expectIdleAfterwards();
    EXPECT_EQ(closes, 0); // half a second later
    // The 5 second guard turns a missing signal into a failed check rather than a hung run.
    QTimer guard;
    guard.start(5000);
    while (closes == 0 && guard.isActive())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(nav.timer2().isActive());
    // Once idle, closing is allowed at once with no deferral.
    EXPECT_TRUE(nav.mayCloseMainWindow()); // idle: the window may close at once
}

TEST_F(NavFixture, Timer2ClearsStatusPanelForTheBrowserCloseButNeverInPlaceOfAClose) {
    int clears = 0;
    QObject::connect(&nav, &NavController::clearStatusPanel2, [&] { ++clears; });
    // Deferred action 2 must emit clearStatusPanel2 exactly once and leave Timer2 stopped.
    nav.startDeferredAction(2);
    QTimer guard;
    guard.start(5000);
    while (clears == 0 && guard.isActive())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    EXPECT_EQ(clears, 1);
    EXPECT_FALSE(nav.timer2().isActive());

    // A close waiting on Timer2 is not turned into clearing the status text.
    int closes = 0;
    QObject::connect(&nav, &NavController::closeMainWindow, [&] { ++closes; });
    // Action 1 is requested first, so the later request for 2 must not replace it; the close fires
    // and the clear count stays 1.
    nav.startDeferredAction(1);
    nav.startDeferredAction(2);
    guard.start(5000);
    while (closes == 0 && guard.isActive())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(clears, 1);
}

// Each case moves the page to another origin at a chosen read. Every write must still name the
// set's origin, none may be accepted, and the not-found message is expected.
TEST_F(NavFixture, AutoEnterNeverWritesIntoAPageOfAnotherOrigin) {
    const struct Case {
        const char* what;
        const char* movedTo;
        const char* when; // the read after which the page has moved
    } cases[] = {
        {"redirected while loading", "https://evil.example/login", "readyState"},
        {"redirected between reading the form and filling it", "https://evil.example/login",
         "formElements"},
        {"same host, other port", "https://bank.example:8443/login", "readyState"},
        {"same host, plain http", "http://bank.example/login", "formElements"},
    };
    for (const Case& c : cases) {
        presenter.shown.clear();
        browser.page = FakePageDocument();
        const LogonForm form = logonForm();
        // Decides whether the page starts out loading, so the move happens during the load wait,
        // or complete, so it happens after the form is read.
        const bool whileLoading = std::string(c.when) == "readyState";
        browser.onNavigate = [&](FakeLocalBrowser& b, const QString& url) {
            b.page.pageUrl = url;
            b.page.state = whileLoading ? S("loading") : S("complete");
        };
        browser.page.beforeRead = [&](FakePageDocument& page, const std::string& call) {
            // Moves the page only while it still shows the row's address, so the move happens
            // once, at the named read.
            if (call != c.when || page.pageUrl != kSite)
                return;
            page.pageUrl = S(c.movedTo);
            page.state = S("complete");
        };
        nav.startFromRow(row(kAutoEnter), NavEntry::Menu);
        EXPECT_EQ(browser.page.acceptedWrites(), 0) << c.what;
        EXPECT_TRUE(browser.page.value(form.user).isEmpty()) << c.what;
        EXPECT_TRUE(browser.page.value(form.pass).isEmpty()) << c.what;
        // Each write carries the origin it requires; all of them must be the row's origin, never
        // the page's new one.
        for (const FakePageDocument::Write& w : browser.page.writes)
            EXPECT_EQ(w.requiredOrigin, S("https://bank.example")) << c.what;
        ASSERT_EQ(presenter.shown.size(), 1u) << c.what;
        EXPECT_EQ(presenter.shown[0].text, kAutoNotFound) << c.what;
        expectIdleAfterwards();
    }
}

// Polls every 5 ms; the password box has the focus on the first two polls and the username box
// after that.
TEST_F(NavFixture, DirectEnterFillsTheFocusedInputsAndStopsWhenThePageLeavesTheSite) {
    nav.setWaitStep(5);
    const LogonForm form = logonForm();
    // The user clicks the password box first, then the username box.
    int polls = 0;
    browser.page.beforeRead = [&](FakePageDocument& page, const std::string& call) {
        if (call != "activeElement")
            return;
        ++polls;
        page.active = polls < 3 ? form.pass : form.user;
    };
    nav.startFromRow(row(kDirectEnter), NavEntry::Menu);
    EXPECT_EQ(browser.page.value(form.pass), kPass);
    EXPECT_EQ(browser.page.value(form.user), kUser);
    EXPECT_EQ(browser.page.value(form.search), S("news"));
    // Three writes are expected, because the password box is written on both polls where it is
    // focused and the username box once.
    EXPECT_EQ(browser.page.writes.size(), 3u); // the focused box is written on every poll
    EXPECT_TRUE(presenter.shown.empty());
    expectIdleAfterwards();

    // The username is entered, then the page goes to another site, whose password box gets
    // the focus: nothing more is written and Direct-Enter ends.
    browser.page = FakePageDocument();
    const LogonForm again = logonForm();
    polls = 0;
    // Counts address reads only once the page has an address. The second read focuses the username
    // box; the third moves the page to another site, focuses the password box and empties it.
    browser.page.beforeRead = [&](FakePageDocument& page, const std::string& call) {
        if (call != "url" || page.pageUrl.isEmpty())
            return;
        ++polls;
        if (polls == 2) // the look of the finder, then one poll on the set's page
            page.active = again.user;
        if (polls == 3) {
            page.pageUrl = S("https://evil.example/login");
            page.active = again.pass;
            page.elements[size_t(again.pass)].value.clear();
        }
    };
    nav.startFromRow(row(kDirectEnter), NavEntry::Menu);
    EXPECT_EQ(browser.page.value(again.user), kUser);
    EXPECT_TRUE(browser.page.value(again.pass).isEmpty());
    // Only the username write is accepted; after the move nothing is written and Direct-Enter ends
    // with its failure message.
    EXPECT_EQ(browser.page.acceptedWrites(), 1);
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_EQ(presenter.shown[0].text, kDirectFailed);
    expectIdleAfterwards();
}

TEST_F(NavFixture, DirectEnterWritesIntoAnyFocusedTextInputEvenASearchBox) {
    const LogonForm form = logonForm();
    // The user clicks the search box, then the password box, then the username box: one
    // click per poll, so the order holds however slowly the machine runs.
    const int clicks[] = {form.search, form.pass, form.user};
    size_t polls = 0;
    browser.page.beforeRead = [&](FakePageDocument& page, const std::string& call) {
        if (call == "activeElement")
            page.active = clicks[std::min(polls++, std::size(clicks) - 1)];
    };
    nav.startFromRow(row(kDirectEnter), NavEntry::Menu);
    // The search box counts as a text input, so it receives the username; after the password, the
    // username box stays empty because both values are already entered.
    EXPECT_EQ(browser.page.value(form.search), kUser);
    EXPECT_EQ(browser.page.value(form.pass), kPass);
    EXPECT_TRUE(browser.page.value(form.user).isEmpty()); // both were entered before
    EXPECT_TRUE(presenter.shown.empty());
}

TEST_F(NavFixture, DirectEnterWritesNothingWhenTheFocusMovesBeforeTheWrite) {
    nav.setWaitStep(5);
    const LogonForm form = logonForm();
    // The password box has the focus when it is read; the user clicks into the username box
    // before the password is written; on a later poll the password box has the focus again.
    int polls = 0;
    // The password box has the focus on polls 1 and 3 only.
    browser.page.beforeRead = [&](FakePageDocument& page, const std::string& call) {
        if (call != "activeElement")
            return;
        ++polls;
        if (polls == 1 || polls == 3)
            page.active = form.pass;
    };
    // During the first poll's write the focus moves to the username box, so the password write
    // must be refused rather than land in a text box.
    browser.page.beforeWrite = [&](FakePageDocument& page) {
        if (polls == 1)
            page.active = form.user;
    };
    nav.startFromRow(row(kDirectEnter), NavEntry::Menu);
    ASSERT_GE(browser.page.writes.size(), 3u);
    EXPECT_EQ(browser.page.writes[0].value, kPass);
    EXPECT_FALSE(browser.page.writes[0].accepted);
    // Every accepted password write must have landed in a password-type input.
    for (const FakePageDocument::Write& w : browser.page.writes) {
        if (w.accepted && w.value == kPass) {
            EXPECT_EQ(browser.page.elements[size_t(w.index)].type, S("password"));
        }
    }
    EXPECT_EQ(browser.page.value(form.user), kUser);
    EXPECT_EQ(browser.page.value(form.pass), kPass);
    EXPECT_EQ(browser.page.value(form.search), S("news"));
    EXPECT_TRUE(presenter.shown.empty());
    expectIdleAfterwards();
}

TEST_F(NavFixture, LoadFinishedWakesTheWaitAtOnce) {
    // The clock stands still: a wait step can only end early, by the page's load-finished.
    nav.setWaitStep(500);
    nav.setTickSource([] { return quint32(1000); });
    const LogonForm form = logonForm();
    browser.onNavigate = [&](FakeLocalBrowser& b, const QString& url) {
        b.page.pageUrl = url;
        b.page.state = S("loading");
        // Completes the page and reports load-finished from the event loop as soon as the first
        // wait spins it.
        later(0, [&] {
            b.page.state = S("complete");
            nav.pageLoadFinished();
        });
    };
    // The cancel after 10 s only bounds the run if the wake is ignored.
    later(10000, [&] { nav.mnu1CancelAutoNav(); }); // a failure must not hang the run
    nav.startFromRow(row(kAutoEnter), NavEntry::Menu);
    EXPECT_EQ(browser.page.value(form.user), kUser);
    EXPECT_EQ(browser.page.value(form.pass), kPass);
    // Two reads of the readiness state are expected: one while loading and one after the wake.
    EXPECT_EQ(browser.page.reads["readyState"], 2); // loading, then complete after one wake
    EXPECT_TRUE(presenter.shown.empty());
}

// Append adds the text, backspace removes the last character and does nothing on an empty value,
// and clear empties the input. Types are compared without case, only text and password inputs
// change, and the unknown mode 7 leaves the value as it was.
TEST_F(NavFixture, TypeIntoPageChangesTheFocusedInput) {
    const struct Case {
        const char* type;
        const char* before;
        qint16 mode;
        const char* text;
        const char* after;
    } cases[] = {
        {"text", "ab", kTypeAppend, "c", "abc"},
        {"password", "", kTypeAppend, "x y", "x y"},
        {"TEXT", "ab", kTypeBackspace, "", "a"},
        {"text", "a", kTypeBackspace, "", ""},
        {"text", "", kTypeBackspace, "", ""},
        {"password", "abc", kTypeClear, "", ""},
        {"checkbox", "on", kTypeClear, "", "on"}, // only text and password inputs
        {"text", "ab", 7, "c", "ab"},             // no such mode
    };
    for (const Case& c : cases) {
        browser.page = FakePageDocument();
        browser.page.pageUrl = kSite;
        // The index add() returns becomes the focused element.
        browser.page.active = browser.page.add(S(c.type), S("f"), S("f"), S(c.before));
        nav.TypeIntoPage(S(c.text), c.mode);
        EXPECT_EQ(browser.page.value(0), S(c.after)) << c.type << " " << c.before << " " << c.mode;
        // Typing is not a process; both flags must stay 0 after each call.
        EXPECT_EQ(state.NavBusy, 0);
        EXPECT_EQ(state.NavStatus, 0);
    }
    // Nothing focused, or no page: nothing happens and nothing waits.
    browser.page.active = -1;
    nav.TypeIntoPage(S("x"), kTypeAppend);
    browser.hasDocument = false;
    nav.TypeIntoPage(S("x"), kTypeAppend);
    EXPECT_EQ(browser.page.writes.size(), 0u);
    EXPECT_EQ(browser.page.reads["readyState"], 0);
}

TEST_F(NavFixture, TypingDuringAWaitLeavesThatProcessAsItIs) {
    browser.page.pageUrl = kSite;
    browser.page.active = browser.page.add(S("text"), S("f"), S("f"), S("ab"));
    // Typing while a process is busy must still work and must leave that busy flag as it was.
    state.NavBusy = 1; // Direct-Enter waits for the user's clicks
    nav.TypeIntoPage(S("c"), kTypeAppend);
    EXPECT_EQ(browser.page.value(0), S("abc"));
    EXPECT_EQ(state.NavBusy, 1);
    // With status 2, the typing is refused and both flags keep their values.
    state.NavStatus = 2; // the window is closing: no typing, and it stays closing
    nav.TypeIntoPage(S("d"), kTypeAppend);
    EXPECT_EQ(browser.page.value(0), S("abc"));
    EXPECT_EQ(state.NavStatus, 2);
    EXPECT_EQ(state.NavBusy, 1);
}

// The names the windows show for the desktop browser: the custom program by its file name
// (found or not), and for the stored default the browser it resolves to.
TEST_F(NavFixture, TheBrowserNamesFollowTheChoice) {
    // The default desktop file resolves to a program through findExecutable, and every path counts
    // as executable.
    BrowserProbe probe;
    probe.defaultDesktopFile = [] { return S("google-chrome.desktop"); };
    probe.findExecutable = [](const QString& name) {
        return name == S("google-chrome") ? S("/usr/bin/google-chrome") : QString();
    };
    probe.isExecutable = [](const QString&) { return true; };
    nav.setBrowserProbe(probe);
    // With no custom path, both names come from the default desktop entry.
    EXPECT_EQ(nav.chosenBrowserName(), S("Google Chrome"));
    EXPECT_EQ(nav.defaultBrowserName(), S("Google Chrome"));
    // A custom path names the chosen browser after its file, while the default name stays with the
    // desktop entry.
    state.settings.BrowserPath = S("/opt/firefox/firefox");
    EXPECT_EQ(nav.chosenBrowserName(), S("Firefox"));
    EXPECT_EQ(nav.defaultBrowserName(), S("Google Chrome"));
    state.settings.BrowserPath.clear();
    // With nothing installed, the default name falls back to the generic text.
    nav.setBrowserProbe({}); // nothing installed
    EXPECT_EQ(nav.defaultBrowserName(), S("Default Browser"));
}
