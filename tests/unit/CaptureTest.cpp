// Capturing a new logon page with the real controller over an in-memory page: which inputs are
// recorded, what the set written to the links file holds, the add-page hand-over, the retry
// after a time-out or inputs not found, cancelling, and a full disk.

#include "StoreFixtures.h"

#include "app/AppState.h"
#include "crypto/Ansi.h"
#include "logon/BrowserSelection.h"
#include "logon/BrowserShell.h"
#include "logon/Capture.h"
#include "logon/NavController.h"
#include "store/FolderList.h"
#include "support/FakeLocalBrowser.h"
#include "support/ScriptedPresenter.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <ostream>

using namespace vqx;
using vqx::test::FakeLocalBrowser;
using vqx::test::FakePageDocument;

// Declared in Qt's namespace, which is where QString lives, so that argument-dependent lookup lets
// gtest find it and print QString values as quoted text in failure messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

// Shorthand used throughout: turns a UTF-8 literal into a QString.
QString S(const char* s) {
    return QString::fromUtf8(s);
}

// The password every set in the links file is encrypted under; the lock test clears
// state.windowPassword and later restores it from this value, while fileRows and passwordOf always
// use this value.
const QString kWindowPassword = S("window pw");
const QString kSite = S("https://bank.example/login");
const QString kUser = S("alice");
const QString kPass = S("s3cret pass");

// Expected message texts, compared whole or by start and end; the leading CR/LF pairs are part of
// what the capture shows.
const QString kCancelled = S("\r\n\r\n\r\nProcess Cancelled");
const QString kAddedOkay = S("\r\n\r\n\r\n-Set Added Okay-");
const QString kAddFailed = S("\r\n\r\n\r\nError, Unable To Add Addrress.\r\n(cmnd1acquire)");
const QString kBusy = S("\r\n\r\nYou Already Have A Process Running In The \r\n"
                        "Wait State.  You Can Wait For It To Complete, Or   \r\n"
                        "Cancel It On The Main Window's List Menu, Before\r\n"
                        "Beginning Another Navigate & Enter Process");
const QString kTimedOutMsg = S("\r\nTimed - Out\r\n\r\nVellumark Process Timed-Out\r\n"
                               "Either Looking For Your Browser Or Waiting\r\n"
                               "For The Web Page Download To Complete.");
// Message mode's not-found text; the add-page window's version below differs only in where the
// line break before Remedies falls.
const QString kNotFoundMsgStart = S("- Problem - \r\nVellumark did not find both your username, "
                                    "\r\nand your password on the web page. Remedies:\r\n");
const QString kNotFoundAddPageStart = S("- Problem - \r\nVellumark did not find both your "
                                        "username, \r\nand your password on the web page.\r\n"
                                        "Remedies:\r\n");
// Only the end of the window's time-out text is checked; its start is checked separately against
// the shared heading.
const QString kTimedOutAddPageEnd = S("Make sure the page you are adding\r\n"
                                      "has completed downloading  in the browser.\r\n"
                                      "Then click the -Okay- button, again.");

// What the user does in the add-page window when it waits: the boxes at Okay, or a give-up
// result; `before` changes the page first (the user fixes it).
struct Answer {
    // 1 is Okay with the boxes below; any other value ends the wait as a give-up. The tests use 7,
    // the same value closeAddPage writes.
    qint16 result = 1;
    QString user;
    QString pass;
    // Runs on the page before the result is set, so the capture reads the changed page after this
    // Okay.
    std::function<void(FakePageDocument&)> before;
};

class CaptureFixture : public ::testing::Test {
protected:
    // The application object is made only if none exists yet. argc and argv are static because
    // QCoreApplication keeps referring to them for as long as it lives.
    void SetUp() override {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "capture";
            static char* argv[] = {name, nullptr};
            app_ = std::make_unique<QCoreApplication>(argc, argv);
        }
        ASSERT_TRUE(tmp.isValid());
        folderDir = tmp.path();
        state.windowPassword = kWindowPassword;
        state.unlocked = true;
        // 1 makes nav use the in-memory browser given to it below; the remote test sets 0 and
        // hands nav a shell instead.
        state.settings.LocalBrowser = 1;
        state.messages.setPresenter(&presenter);
        nav.setLocalBrowser(&browser);
        // A wait step of 1 keeps the polling loops of nav and capture short, so time-outs arrive
        // within test time.
        nav.setWaitStep(1);
        capture.setWaitStep(1);
        browser.page.pageUrl = kSite;

        CaptureHooks hooks;
        // Counts openings and marks the window open; the user timer only answers while it is open.
        hooks.showAddPage = [this] {
            ++shown;
            windowOpen = true;
        };
        // If the window closes while no answer was given, 7 is recorded as its result. The
        // list-menu cancel test relies on this to see AddPageResult become 7.
        hooks.closeAddPage = [this] {
            if (windowOpen && state.AddPageResult == 0)
                state.AddPageResult = 7;
            windowOpen = false;
        };
        // Text shown inside the add-page window (not found, timed out, locked) is collected here,
        // apart from the presenter's messages.
        hooks.addPageProblem = [this](const QString& text) { problems << text; };
        // Hands over the temporary dir, the name Banks that the question shows as "To Dir:
        // Banks", and a copy of the current rows on each call.
        hooks.selectedFolder = [this] {
            return std::optional<CaptureFolder>(CaptureFolder{folderDir, S("Banks"), rows});
        };
        // The capture must add to the same folder it was given; the row then joins the shown list.
        hooks.rowAdded = [this](const QString& dir, const ListRow& row) {
            EXPECT_EQ(dir, folderDir);
            rows.push_back(row);
        };
        hooks.beep = [this] { ++beeps; };
        capture.setHooks(std::move(hooks));

        // The user answers the add-page window while the capture waits for it.
        QObject::connect(&user, &QTimer::timeout, [this] {
            if (!windowOpen || state.AddPageResult != 0 || answers.empty())
                return;
            Answer a = answers.front();
            answers.pop_front();
            if (a.before)
                a.before(browser.page);
            if (a.result == 1) {
                state.AddPageUser = a.user;
                // As the window hands it over: a copy of its own, which the capture wipes.
                state.AddPagePass = secretCopy(a.pass);
            } else {
                // A give-up closes the window here first, so a later closeAddPage finds windowOpen
                // false and does not overwrite the result with 7.
                windowOpen = false;
            }
            state.AddPageResult = a.result;
        });
        // The timer only fires when events are processed, so answers reach the capture only while
        // it waits.
        user.start(1);
    }

    // Flags are one-based positions in a character string, hence the - 1. A '1' turns the add-page
    // window off, so the capture reads the page directly and reports through messages.
    void messageMode() { state.messages.MsgFlags[Capture::kFlagAddPageOff - 1] = QLatin1Char('1'); }

    // Confirms the add (the question comes first, then "-Set Added Okay-").
    void confirmYes() { presenter.answerNext(kMsgYes); }

    // Reads the links file back with kWindowPassword rather than state.windowPassword, so the
    // result still holds while the lock test has cleared the latter.
    std::vector<ListRow> fileRows() {
        return loadFolderList(folderDir, state.crypt, kWindowPassword, false).rows;
    }
    // Decrypts inside a CryptSession because the cipher reports an error and returns empty text
    // without one; a row with no password cipher decrypts an empty string.
    QString passwordOf(const ListRow& row) {
        CryptSession session(state.crypt);
        return state.crypt.DecryptStr(row.passwordCipher().value_or(QString()), kWindowPassword);
    }
    // A password typed anywhere must never reach a message.
    void expectNoPasswordShown(const QString& password) {
        for (const QString& t : presenter.texts())
            EXPECT_FALSE(t.contains(password)) << qPrintable(t);
    }
    // Every run, whatever its outcome, must leave no busy flag, status or capture mask, no
    // password in AddPagePass, and the window closed.
    void expectIdle() {
        EXPECT_EQ(state.NavBusy, 0);
        EXPECT_EQ(state.NavStatus, 0);
        EXPECT_EQ(state.CaptureMask, 0);
        EXPECT_TRUE(state.AddPagePass.isEmpty());
        EXPECT_FALSE(windowOpen);
    }

    // Holds the application only when this fixture made it.
    std::unique_ptr<QCoreApplication> app_;
    QTemporaryDir tmp;
    QString folderDir;
    // presenter is declared before state, so it outlives the state.messages that points at it.
    test::ScriptedPresenter presenter;
    AppState state;
    FakeLocalBrowser browser;
    // Members are built in declaration order, so state exists before nav, and both before capture,
    // which takes them.
    NavController nav{state};
    Capture capture{state, nav};
    // Handed to the capture by selectedFolder and appended to by rowAdded.
    std::vector<ListRow> rows; // the list shown for the folder
    std::deque<Answer> answers;
    QTimer user;
    bool windowOpen = false;
    int shown = 0;
    int beeps = 0;
    QStringList problems;
};

// ---- what is recorded ------------------------------------------------------------------------

struct AddCase {
    const char* what;
    bool addPage;
    std::function<void(FakePageDocument&)> page;
    Answer answer;
    // Expected sub[4] to sub[7] of the row: the name and id of the username input, then those of
    // the password input.
    std::array<QString, 4> idents;
    // Expected row icon: kAutoEnter when inputs carry a name or id, kDirectEnter when neither
    // input does.
    qint16 method;
    QString user;
    QString pass;
};

// Names each parameter by its description in test output.
void PrintTo(const AddCase& c, std::ostream* os) {
    *os << c.what;
}

class CaptureAdds : public CaptureFixture, public ::testing::WithParamInterface<AddCase> {};

TEST_P(CaptureAdds, TheSetIsWrittenThenShownSelected) {
    const AddCase& c = GetParam();
    c.page(browser.page);
    if (c.addPage)
        answers.push_back(c.answer);
    else
        messageMode();
    // Queues Yes for the add question, which comes in both modes.
    confirmYes();
    capture.run();

    ASSERT_EQ(rows.size(), 1u);
    const std::vector<ListRow> file = fileRows();
    ASSERT_EQ(file.size(), 1u);
    // The row handed to the list and the row read back from the file must agree field by field.
    for (const ListRow& r : {rows[0], file[0]}) {
        EXPECT_EQ(r.text, S("(edit on list)"));
        EXPECT_EQ(r.sub[3], kSite);
        EXPECT_EQ(r.tag, c.user);
        EXPECT_EQ(r.icon, c.method);
        // Case three shows how an empty name or id is kept as an empty string in its place.
        EXPECT_EQ((std::array<QString, 4>{r.sub[4], r.sub[5], r.sub[6], r.sub[7]}), c.idents);
        EXPECT_EQ(passwordOf(r), c.pass);
        EXPECT_EQ(r.key.left(3), S("K1P"));
    }
    EXPECT_EQ(shown, c.addPage ? 1 : 0);
    // Exactly two messages: the style-4 question, then the added report.
    ASSERT_EQ(presenter.shown.size(), 2u);
    EXPECT_EQ(presenter.shown[0].style, 4);
    // The password is masked as seven o's whatever its length: kPass has 11 characters and still
    // shows as ooooooo.
    EXPECT_EQ(presenter.shown[0].text, S("Do You Want To Add This New Set?\r\nTo Dir:  Banks\r\n"
                                         "Page Title:  (edit on list)\r\nUsername:  ") +
                                           c.user + S("\r\nPassword:  ooooooo\r\nURL Address:  ") +
                                           kSite);
    EXPECT_EQ(presenter.shown[1].text, kAddedOkay);
    expectNoPasswordShown(c.pass);
    expectIdle();
}

INSTANTIATE_TEST_SUITE_P(
    Pages, CaptureAdds,
    ::testing::Values(
        AddCase{"message mode: a search box with text before the logon form",
                false,
                [](FakePageDocument& p) {
                    // The search box holding "news" comes first on the page, and it is still not
                    // taken as the username.
                    p.add(S("text"), S("q"), S("q"), S("news"), 0);
                    p.add(S("text"), S("login"), S("u"), kUser, 1);
                    p.add(S("password"), S("pw"), S("p"), kPass, 1);
                },
                {},
                {S("login"), S("u"), S("pw"), S("p")},
                kAutoEnter,
                kUser,
                kPass},
        AddCase{"add-page mode: the typed values pick the inputs among others holding text",
                true,
                [](FakePageDocument& p) {
                    // The nick and pw2 inputs also hold text; only the typed alice and "s3cret
                    // pass" pick login and pw.
                    p.add(S("text"), S("login"), S("u"), kUser);
                    p.add(S("text"), S("nick"), S("n"), S("Al"));
                    p.add(S("password"), S("pw"), S("p"), kPass);
                    p.add(S("password"), S("pw2"), S("p2"), S("other"));
                },
                {1, kUser, kPass, {}},
                {S("login"), S("u"), S("pw"), S("p")},
                kAutoEnter,
                kUser,
                kPass},
        AddCase{"add-page mode, empty boxes: any inputs holding text",
                true,
                [](FakePageDocument& p) {
                    p.add(S("text"), S("email"), QString(), kUser);
                    p.add(S("password"), QString(), S("secret"), kPass);
                },
                {},
                {S("email"), QString(), QString(), S("secret")},
                kAutoEnter,
                kUser,
                kPass},
        AddCase{"inputs with neither name nor id give a Direct-Enter set",
                true,
                [](FakePageDocument& p) {
                    p.add(S("text"), QString(), QString(), kUser);
                    p.add(S("password"), QString(), QString(), kPass);
                },
                {},
                {QString(), QString(), QString(), QString()},
                kDirectEnter,
                kUser,
                kPass}));

// Sets 1 and 3 exist, so the lowest free key number is 2. Even so, the new record goes after Set 3
// in the file, third of three.
TEST_F(CaptureFixture, NewSetTakesTheLowestFreeKeyNumberAndGoesAfterTheLastRecord) {
    for (int n : {1, 3}) {
        LinksRecord r;
        r.title = S("Set %1").arg(n);
        r.url = S("https://s%1.example/").arg(n);
        ASSERT_TRUE(appendRecord(folderDir, r, state.crypt, kWindowPassword).ok());
        rows.push_back(rowFromRecord(r, QString::number(n), false));
    }
    browser.page.add(S("text"), S("login"), S("u"), kUser);
    browser.page.add(S("password"), S("pw"), S("p"), kPass);
    // Okay with empty boxes, so the inputs that hold text are taken.
    answers.push_back({});
    state.messages.MsgFlags[Capture::kFlagConfirmAdd - 1] = QLatin1Char('1'); // no question
    state.messages.MsgFlags[Capture::kFlagAddedOkay - 1] = QLatin1Char('1');  // no report
    capture.run();

    EXPECT_TRUE(presenter.shown.empty());
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2].keyNumber(), S("2"));
    const std::vector<ListRow> file = fileRows();
    ASSERT_EQ(file.size(), 3u);
    EXPECT_EQ(file[0].text, S("Set 1"));
    EXPECT_EQ(file[1].text, S("Set 3"));
    EXPECT_EQ(file[2].tag, kUser);
}

TEST_F(CaptureFixture, AnswerOtherThanYesAddsNothing) {
    browser.page.add(S("text"), S("login"), S("u"), kUser);
    browser.page.add(S("password"), S("pw"), S("p"), kPass);
    answers.push_back({});
    // Anything but Yes to the question ends the capture. Only the question is shown and nothing is
    // written.
    presenter.answerNext(kMsgNo);
    capture.run();
    EXPECT_TRUE(rows.empty());
    EXPECT_TRUE(fileRows().empty());
    EXPECT_EQ(presenter.shown.size(), 1u);
    expectIdle();
}

// The window locks (its password forgotten) while the capture waits: nothing is written under
// the empty key. The add-page window holds the capture until the unlock and Okay again, which
// writes the set under the password then in force; message mode ends with the reason; a lock
// while the question is open refuses too.
TEST_F(CaptureFixture, ACaptureCompletingAfterTheLockIsHeldOrRefusedNeverWritten) {
    // Acts like the window locking: the unlocked flag drops and the password is forgotten.
    const auto lock = [this] {
        state.unlocked = false;
        state.windowPassword.clear();
    };
    browser.page.add(S("text"), S("login"), S("u"), kUser);
    browser.page.add(S("password"), S("pw"), S("p"), kPass);

    // Add-page mode: locked before Okay, unlocked before the second Okay.
    answers.push_back({1, kUser, kPass, [&](FakePageDocument&) { lock(); }});
    // The second Okay finds the file still empty, then unlocks before its result is set. The
    // capture writes under the restored password, which passwordOf's decryption with
    // kWindowPassword confirms.
    answers.push_back({1, kUser, kPass, [&](FakePageDocument&) {
                           EXPECT_TRUE(fileRows().empty()) << "nothing while locked";
                           state.unlocked = true;
                           state.windowPassword = kWindowPassword;
                       }});
    confirmYes();
    capture.run();
    // The first Okay, under the lock, gives a single problem in the window and the window keeps
    // waiting.
    ASSERT_EQ(problems.size(), 1);
    EXPECT_EQ(problems[0], capturemsg::lockedAddPage());
    ASSERT_EQ(fileRows().size(), 1u);
    EXPECT_EQ(passwordOf(fileRows()[0]), kPass);
    expectIdle();

    // Message mode: locked while the page was read.
    presenter.shown.clear();
    messageMode();
    // The page loads for 5 ms, then completes just as the lock falls, so the capture sees a
    // complete page while locked and ends with the locked message.
    browser.page.state = S("loading");
    QTimer::singleShot(5, [&] {
        lock();
        browser.page.state = S("complete");
    });
    capture.run();
    EXPECT_EQ(presenter.texts(), QStringList{capturemsg::locked()});
    EXPECT_EQ(fileRows().size(), 1u);
    expectIdle();

    // Locked while the add question is open.
    struct LockingPresenter : test::ScriptedPresenter {
        std::function<void()> onQuestion;
        Reply showMessageWindow(qint16 style, const QString& text) override {
            if (style == 4 && onQuestion)
                onQuestion();
            return ScriptedPresenter::showMessageWindow(style, text);
        }
    } asking;
    asking.onQuestion = lock;
    asking.answerNext(kMsgYes);
    state.messages.setPresenter(&asking);
    // The earlier lock is still in force, so it is lifted before this run.
    state.unlocked = true;
    state.windowPassword = kWindowPassword;
    capture.run();
    // Puts the fixture's presenter back so state.messages no longer refers to the local one.
    state.messages.setPresenter(&presenter);
    ASSERT_EQ(asking.shown.size(), 2u);
    EXPECT_EQ(asking.shown[1].text, capturemsg::locked());
    EXPECT_EQ(fileRows().size(), 1u);
    expectIdle();
}

// ---- retry, time-out, cancel -----------------------------------------------------------------

TEST_F(CaptureFixture, AddPageModeRetriesAfterNotFoundAndTimeOut) {
    // Only a password input: not found. Then a page still loading: timed out. Then right.
    browser.page.add(S("password"), S("pw"), S("p"), kPass);
    // First Okay with empty boxes: only a password input exists, so not found, and the window
    // waits again.
    answers.push_back({});
    // Second Okay: the page has gone back to loading, so the wait for it times out.
    answers.push_back(
        {1, QString(), QString(), [](FakePageDocument& p) { p.state = S("loading"); }});
    // Third Okay: the page completes and a username input is put in front of the password input.
    answers.push_back({1, kUser, kPass, [](FakePageDocument& p) {
                           p.state = S("complete");
                           p.elements.insert(
                               p.elements.begin(),
                               FormElement{0, 0, S("text"), S("login"), S("u"), kUser, {}, true});
                           // The password input moved to the second place, so its element field is
                           // set to match.
                           p.elements[1].element = 1;
                       }});
    confirmYes();
    capture.run();

    ASSERT_EQ(problems.size(), 2);
    EXPECT_TRUE(problems[0].startsWith(kNotFoundAddPageStart)) << qPrintable(problems[0]);
    EXPECT_TRUE(problems[1].startsWith(S("\r\n\r\nTimed - Out\r\n")));
    EXPECT_TRUE(problems[1].endsWith(kTimedOutAddPageEnd));
    // One beep per problem: two problems, two beeps.
    EXPECT_EQ(beeps, 2);
    EXPECT_EQ(shown, 1); // the same window waits again
    ASSERT_EQ(fileRows().size(), 1u);
    EXPECT_EQ(rows.size(), 1u);
    expectIdle();
}

TEST_F(CaptureFixture, TwoStepLogonRecordsTheUsernameBoxOfItsFirstScreen) {
    // The user fills the username on the first screen and presses Next; the second screen holds
    // only the password box. On the same site the first screen's box is recorded and the set
    // opens the first screen; on another site (or a downgrade to http) it is not taken.
    struct Case {
        const char* what;
        QString secondScreen;
        bool added;
    };
    // The same-site second screen is a path under kSite. The others change the host, or keep the
    // host but drop to http.
    for (const Case& c : {Case{"the same site", kSite + S("/password?t=1"), true},
                          Case{"another site", S("https://login.other.example/pw"), false},
                          Case{"plain http", S("http://bank.example/pw"), false}}) {
        SCOPED_TRACE(c.what);
        // Each case starts with no links file and an empty list, so counts cover this case only.
        QFile::remove(linksFilePath(folderDir));
        rows.clear();
        problems.clear();
        browser.page.pageUrl = kSite;
        browser.page.elements.clear();
        browser.page.add(S("text"), S("q"), S("q"), S("news"));
        browser.page.add(S("email"), S("login"), S("u"), kUser);
        // The user presses Next a moment later (the capture's wait looks at the page every
        // step meanwhile), then Okay in the add-page window.
        QTimer::singleShot(100, [&] {
            browser.page.pageUrl = c.secondScreen;
            browser.page.elements.clear();
            browser.page.add(S("password"), S("pw"), S("p"), kPass);
            answers.push_back({});
            // Used only when the first Okay gives a problem, as on the other sites; in the
            // same-site case it is left over.
            answers.push_back({7, {}, {}, {}}); // the user gives up after a problem
        });
        // The question is asked only when a set will be added, so Yes is queued only then.
        if (c.added)
            confirmYes();
        capture.run();
        // Drops a leftover answer so it cannot reach the next case.
        answers.clear();

        const std::vector<ListRow> file = fileRows();
        if (!c.added) {
            EXPECT_TRUE(file.empty());
            ASSERT_EQ(problems.size(), 1);
            EXPECT_TRUE(problems[0].startsWith(kNotFoundAddPageStart));
            expectIdle();
            continue;
        }
        ASSERT_EQ(file.size(), 1u);
        // The address recorded is the first screen's, not the second screen's.
        EXPECT_EQ(file[0].sub[3], kSite);
        EXPECT_EQ(file[0].tag, kUser);
        EXPECT_EQ((std::array<QString, 4>{file[0].sub[4], file[0].sub[5], file[0].sub[6],
                                          file[0].sub[7]}),
                  (std::array<QString, 4>{S("login"), S("u"), S("pw"), S("p")}));
        EXPECT_EQ(passwordOf(file[0]), kPass);
        expectIdle();
    }
}

TEST_F(CaptureFixture, MessageModeReportsNotFoundAndTimeOutAndEnds) {
    struct Case {
        const char* what;
        const char* state;
        bool withUser;
        QString starts;
    } const cases[] = {{"only a password input", "complete", false, kNotFoundMsgStart},
                       {"page never completes", "loading", true, kTimedOutMsg}};
    messageMode();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        presenter.shown.clear();
        browser.page.elements.clear();
        browser.page.state = S(c.state);
        if (c.withUser)
            browser.page.add(S("text"), S("login"), S("u"), kUser);
        browser.page.add(S("password"), S("pw"), S("p"), kPass);
        capture.run();
        ASSERT_EQ(presenter.shown.size(), 1u);
        EXPECT_TRUE(presenter.shown[0].text.startsWith(c.starts));
        EXPECT_TRUE(fileRows().empty());
        EXPECT_TRUE(rows.empty());
        // Message mode never opens the add-page window, even after a problem.
        EXPECT_EQ(shown, 0);
        expectIdle();
    }
}

TEST_F(CaptureFixture, CancelFromTheListMenuOrTheWindowEndsTheWait) {
    browser.page.add(S("text"), S("login"), S("u"), kUser);
    browser.page.add(S("password"), S("pw"), S("p"), kPass);

    // The list menu's cancel while the add-page window waits.
    QTimer::singleShot(5, [this] { nav.mnu1CancelAutoNav(); });
    capture.run();
    EXPECT_EQ(presenter.texts(), QStringList{kCancelled});
    EXPECT_EQ(state.AddPageResult, 7); // the window was closed
    expectIdle();

    // The window's Cancel: no message.
    presenter.shown.clear();
    // The window's own Cancel ends the run without any message.
    Answer giveUp;
    giveUp.result = 7;
    answers.push_back(giveUp);
    capture.run();
    EXPECT_TRUE(presenter.shown.empty());
    EXPECT_TRUE(fileRows().empty());
    expectIdle();
}

TEST_F(CaptureFixture, ClosingTheMainWindowEndsSilentlyAndClosesItLater) {
    // Asked while the capture runs, the main window may not close yet; the capture then ends with
    // no message and leaves timer2 running with DeferredAction set to 1.
    QTimer::singleShot(5, [this] { EXPECT_FALSE(nav.mayCloseMainWindow()); });
    capture.run();
    EXPECT_TRUE(presenter.shown.empty());
    EXPECT_TRUE(nav.timer2().isActive());
    EXPECT_EQ(state.DeferredAction, 1);
    expectIdle();
}

TEST_F(CaptureFixture, BusyRefusesWithItsMessage) {
    // Another process holds the navigation. The refusal sets AddPageResult to -1 and leaves
    // NavBusy as it was.
    state.NavBusy = 1;
    state.AddPageResult = 0;
    capture.run();
    EXPECT_EQ(presenter.texts(), QStringList{kBusy});
    EXPECT_EQ(state.AddPageResult, -1);
    EXPECT_EQ(state.NavBusy, 1); // the other process keeps it
    EXPECT_EQ(shown, 0);
}

// ---- remote browser --------------------------------------------------------------------------

struct ShellWindow : ShellBrowserWindow {
    PageDocument* document() override { return &page; }
    std::optional<QString> fullProgramPath() override { return S("/usr/lib/chromium/chromium"); }
    std::optional<quint64> windowHandle() override { return handle; }
    std::optional<QString> locationName() override { return S("Bank Logon"); }
    std::optional<QString> locationUrl() override { return page.pageUrl; }
    std::optional<quint64> handle;
    FakePageDocument page;
};

// Lists the windows in the given order, which decides the match when several titles fit.
struct Shell : BrowserShell {
    std::vector<ShellBrowserWindow*> windows() override { return list; }
    std::vector<ShellBrowserWindow*> list;
};

TEST_F(CaptureFixture, RemoteCaptureUsesTheSelectedWindowAndAsksForItInMessageMode) {
    state.settings.LocalBrowser = 0;
    state.settings.BrowserExeName = S("chromium");
    ShellWindow other, selected;
    other.handle = 7;
    selected.handle = 9;
    for (ShellWindow* w : {&other, &selected}) {
        w->page.pageUrl = kSite;
        w->page.add(S("text"), S("login"), S("u"), kUser);
        w->page.add(S("password"), S("pw"), S("p"), kPass);
    }
    // Only the other window's username input is renamed, so the recorded name shows which window
    // was read.
    other.page.elements[0].name = S("wrong");
    Shell shell;
    shell.list = {&other, &selected};
    nav.setBrowserShell(&shell);
    BrowserSelection selection;
    // Matches selected.handle, so the selected window is chosen over the other one listed first.
    selection.SelectedBrowserWnd = 9;
    selection.SelectedBrowserTitle = S("Bank Logon - Chromium");
    nav.setSelection(&selection);

    // Message mode: the selection message; Cancel opens the big window this time only.
    messageMode();
    // The first message (style 7) asks the user to click the browser window. Cancel opens the
    // add-page window for this run only, and the flag keeps its '1'.
    presenter.answerNext(kMsgCancel);
    confirmYes();
    answers.push_back({});
    capture.run();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(presenter.shown.at(0).style, 7);
    EXPECT_TRUE(
        presenter.shown.at(0).text.contains(S("Click The Browser Window, Now,  To Select It")));
    EXPECT_EQ(state.messages.MsgFlags.at(Capture::kFlagAddPageOff - 1), QLatin1Char('1'));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].sub[4], S("login"));

    // Without a handle the selected title must name the page; no title, no window.
    selected.handle.reset();
    other.handle.reset();
    qint16 tries = 0;
    EXPECT_EQ(selection.FindSelectedBrowserDocument(tries, shell, S("chromium")), &other.page)
        << "the first whose title matches";
    EXPECT_EQ(tries, 0);
    selection.SelectedBrowserTitle.clear();
    // With no title, no window is found and tries ends at 11.
    EXPECT_EQ(selection.FindSelectedBrowserDocument(tries, shell, S("chromium")), nullptr);
    EXPECT_EQ(tries, 11);
}

// ---- a full disk -----------------------------------------------------------------------------

TEST_F(CaptureFixture, FullDiskLeavesFileAndListAsTheyWereWithTheMessage) {
    // Mounts a 64 KiB file system on the folder; without root the mount fails and the test is
    // skipped.
    test::SmallFileSystem fs(folderDir, 64 * 1024);
    if (!fs.ok())
        GTEST_SKIP() << "mounting a small file system needs root";
    LinksRecord old;
    old.title = S("Old");
    ASSERT_TRUE(appendRecord(folderDir, old, state.crypt, kWindowPassword).ok());
    rows.push_back(rowFromRecord(old, S("1"), false));
    // The file's bytes before the attempt; after the failed append they must be identical, with
    // the list still one row and the add-failed message last.
    const QByteArray before = test::fileBytes(linksFilePath(folderDir));
    ASSERT_TRUE(fs.fill());

    browser.page.add(S("text"), S("login"), S("u"), kUser);
    browser.page.add(S("password"), S("pw"), S("p"), kPass);
    answers.push_back({});
    confirmYes();
    capture.run();

    EXPECT_EQ(presenter.texts().last(), kAddFailed);
    EXPECT_EQ(test::fileBytes(linksFilePath(folderDir)), before);
    EXPECT_EQ(rows.size(), 1u);
    expectIdle();
}

} // namespace
