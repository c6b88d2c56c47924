// Signing in from the main window with the real controller and the real web engine: a set of
// an unlocked store points to a page served on 127.0.0.1; a double-click on its row sends the
// internal browser there and enters the username and password. What the page got is read
// back through the page's own scripts.

#include "app/AppState.h"
#include "base/Module1.h"
#include "base/PasswordRecord.h"
#include "browser/BrowserFixture.h"
#include "browser/InternalBrowser.h"
#include "fs/FileIo.h"
#include "logon/LocalBrowser.h"
#include "logon/NavController.h"
#include "logon/PageDocument.h"
#include "store/FolderList.h"
#include "store/ListRows.h"
#include "support/ListViewRows.h"
#include "support/ScriptedPresenter.h"
#include "ui/main/Form11.h"
#include "ui/main/LogonListView.h"

#include <QAction>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QWebEngineView>

#include <functional>

namespace {

using vqx::Form11;

QString S(const char* s) {
    return QString::fromUtf8(s);
}

const QString kWindowPassword = S("Secret 1");
const QString kUser = S("alice");
// Quotes and a closing script tag reach the page as they are.
const QString kPass = S("pa55 'w\"</script>");

const QString kAutoCancelled = S("\r\n\r\n\r\nAuto-Enter Cancelled");
const QString kAutoNotFound = S("\r\n== Unknown Error ==\r\n"
                                "Unable To Auto-Enter Username - Password.\r\n"
                                "Web Page May Have Timed Out Downloading,\r\n"
                                "Or Logon Web Page May Have Changed.\r\n"
                                "If Problem Persists, Delete List Item,\r\n"
                                "And The Re-Enter It As A New List Item Set.\r\n"
                                "Or Use Direct Entry Or Manual Entry On This Page.");
const QString kDirectFailed = S("\r\n== Unknown Error ==\r\n"
                                "Unable To Direct-Enter Username - Password.\r\n"
                                "Web Page May Have Timed Out Downloading,\r\n"
                                "If Logon Web Page Is Visible And Problem\r\n"
                                "Persists, Use  Manual Entry On This Page.");

// Every input's value, in document order, as the page's own scripts read it.
const QString kInputValues =
    S("JSON.stringify(Array.from(document.querySelectorAll('input'), e => e.value))");

QString json(const QStringList& values) {
    return QString::fromUtf8(
        QJsonDocument(QJsonArray::fromStringList(values)).toJson(QJsonDocument::Compact));
}

// A search form, then the logon form whose inputs the sets record (login/u, pw/p).
const QByteArray kSearchThenLogon = R"(<!DOCTYPE html><html><body>
<form><input type="text" name="q" id="q" value="news"></form>
<form><input type="text" name="login" id="u"><input type="password" name="pw" id="p"></form>
</body></html>)";

// The logon form on a page whose load never finishes (an image that never arrives).
const QByteArray kNeverFinishes = R"(<!DOCTYPE html><html><body>
<form><input type="text" name="login" id="u"><input type="password" name="pw" id="p"></form>
<img src="/never.png">
</body></html>)";

// The main window over a store with one set, unlocked, shown on the X server. The program
// directory is the source tree's resources (DefPage.htm); the data lives in a temporary
// directory.
struct SignInWindow {
    QTemporaryDir tmp;
    vqx::test::ScriptedPresenter presenter;
    vqx::AppState state;
    std::unique_ptr<Form11> form;
    QTimer watch;

    SignInWindow(const QString& url, qint16 method) {
        state.paths = vqx::AppPaths::forAppData(kResourceDir, tmp.filePath(S("data")));
        EXPECT_TRUE(vqx::makeOwnerDir(state.paths.dataRoot).ok());
        state.messages.setPresenter(&presenter);
        state.settings.StartState = 2;
        state.settings.MsgFlags = vqx::defaultMsgFlags();
        state.settings.LocalBrowser = 1;
        vqx::CryptSession session(state.crypt);
        EXPECT_TRUE(vqx::PasswordRecord::make(state.crypt, kWindowPassword, vqx::kDefaultCheckValue)
                        .writeFile(state.paths.passwordFile)
                        .ok());
        vqx::LinksRecord set;
        set.title = S("Logon");
        set.url = url;
        set.username = kUser;
        set.passwordCipher = state.crypt.EncryptStr(kPass, kWindowPassword);
        set.method = method;
        set.userBox = S("login");
        set.userId = S("u");
        set.passBox = S("pw");
        set.passId = S("p");
        EXPECT_TRUE(
            vqx::appendRecord(state.paths.dataRoot, set, state.crypt, kWindowPassword).ok());

        form = std::make_unique<Form11>(state);
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        form->Form_Activate();
        auto* box = form->findChild<QLineEdit*>(S("Text4"));
        QTest::keyClicks(box, kWindowPassword);
        QTest::keyClick(box, Qt::Key_Return);
        EXPECT_TRUE(state.unlocked);
        EXPECT_EQ(form->listView()->rows().size(), 1u);
    }
    ~SignInWindow() {
        watch.stop();
        if (form && form->isVisible())
            form->close();
        form.reset();
    }

    // Selects the set's row and double-clicks it, as the user does. Returns when the process
    // has ended (it waits with the event loop running).
    void doubleClickRow() const {
        QWidget* area = form->listView()->viewport();
        const QRect row = vqx::test::rowRect(*form->listView(), 0);
        const QPoint at(row.left() + 20, row.center().y());
        QTest::mouseClick(area, Qt::LeftButton, {}, at);
        QTest::mouseDClick(area, Qt::LeftButton, {}, at);
    }
    QWebEnginePage* page() const { return internalBrowserOf(*form).page(); }
    QString eval(const QString& script) const { return evalIn(page(), script).toString(); }
    // Runs a script in the page's own world without waiting for it (from inside a wait).
    void run(const QString& script) const { page()->runJavaScript(script); }
    // Runs `what` once, as soon as the controller has found the set's page.
    void whenPageFound(std::function<void()> what) {
        watch.setInterval(10);
        QObject::connect(&watch, &QTimer::timeout, [this, what = std::move(what)] {
            if (!form->navController().NavDocument)
                return;
            watch.stop();
            what();
        });
        watch.start();
    }
    // Runs `what` once, when the page has finished loading.
    void whenLoaded(std::function<void()> what) {
        auto* once = new QObject(form.get());
        QObject::connect(&internalBrowserOf(*form), &vqx::InternalBrowser::pageLoadFinished, once,
                         [once, what = std::move(what)] {
                             once->deleteLater();
                             what();
                         });
    }
};

// ---- Auto-Enter -----------------------------------------------------------------------------

struct AutoCase {
    const char* what;
    QByteArray page;
    const char* read; // a script whose JSON text tells what the page holds afterwards
    QStringList holds;
    bool notFound;
};

void PrintTo(const AutoCase& c, std::ostream* os) {
    *os << c.what;
}

class AutoEnterTest : public ::testing::TestWithParam<AutoCase> {};

TEST_P(AutoEnterTest, DoubleClickEntersIntoTheRecordedInputs) {
    const AutoCase& c = GetParam();
    PageServer server;
    ASSERT_TRUE(server.listening());
    server.page(S("/login"), c.page);
    SignInWindow w(server.url(S("/login")), vqx::kAutoEnter);
    // Boxes are looked for until the wait ends (a form may be drawn late): short steps keep a
    // page without them from holding the test for the whole wait.
    if (c.notFound)
        w.form->navController().setWaitStep(20);
    w.doubleClickRow();

    EXPECT_EQ(w.form->listShown(), 0); // the browser view shows the page
    EXPECT_EQ(w.page()->url(), QUrl(server.url(S("/login"))));
    EXPECT_EQ(w.eval(S(c.read)), json(c.holds));
    EXPECT_EQ(w.presenter.texts(), c.notFound ? QStringList{kAutoNotFound} : QStringList{});
    EXPECT_EQ(w.state.NavBusy, 0);
    EXPECT_EQ(w.state.NavStatus, 0);
}

// Keeps each input's value in its own state, as script frameworks do: a value set through the
// element's own property is tracked, an input event that brings nothing new is ignored, and a
// change re-renders the input from the state.
const QByteArray kControlledPage = R"(<!DOCTYPE html><html><body>
<form><input type="text" name="login" id="u"><input type="password" name="pw" id="p"></form>
<script>
const native = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value');
window.state = {login: '', pw: ''};
for (const el of document.querySelectorAll('input')) {
  let tracked = '';
  Object.defineProperty(el, 'value', {configurable: true,
    get() { return native.get.call(this); },
    set(v) { tracked = String(v); native.set.call(this, v); }});
  el.addEventListener('input', () => {
    const v = native.get.call(el);
    if (v !== tracked) { tracked = v; state[el.name] = v; }
  });
  el.addEventListener('change', () => native.set.call(el, state[el.name]));
}
</script></body></html>)";

INSTANTIATE_TEST_SUITE_P(
    Pages, AutoEnterTest,
    ::testing::Values(
        AutoCase{"name_and_id_match",
                 R"(<!DOCTYPE html><html><body><form>
<input type="text" name="login" id="u"><input type="password" name="pw" id="p">
</form></body></html>)",
                 "JSON.stringify([u.value, p.value])",
                 {kUser, kPass},
                 false},
        // The username input keeps its name but has another id now: it is not the recorded one.
        AutoCase{"same_name_other_id",
                 R"(<!DOCTYPE html><html><body><form>
<input type="text" name="login" id="user"><input type="password" name="pw" id="p">
</form></body></html>)",
                 "JSON.stringify([user.value, p.value])",
                 {S(""), kPass},
                 true},
        AutoCase{"search_box_before_the_logon_form",
                 kSearchThenLogon,
                 "JSON.stringify([q.value, u.value, p.value])",
                 {S("news"), kUser, kPass},
                 false},
        // The first step of a two-step logon: no username input.
        AutoCase{"only_a_password_input",
                 R"(<!DOCTYPE html><html><body><form>
<input type="password" name="pw" id="p">
</form></body></html>)",
                 "JSON.stringify([p.value])",
                 {kPass},
                 true},
        AutoCase{"controlled_inputs_keep_the_values_in_their_state",
                 kControlledPage,
                 "JSON.stringify([state.login, state.pw, u.value, p.value])",
                 {kUser, kPass, kUser, kPass},
                 false}),
    [](const auto& info) { return std::string(info.param.what); });

// ---- Direct-Enter ---------------------------------------------------------------------------

struct DirectCase {
    const char* what;
    QStringList focusOrder; // ids of the inputs the user clicks, one after the other
    QStringList holds;      // search box, username box, password box
};

void PrintTo(const DirectCase& c, std::ostream* os) {
    *os << c.what;
}

class DirectEnterTest : public ::testing::TestWithParam<DirectCase> {};

TEST_P(DirectEnterTest, FillsTheInputsTheUserFocuses) {
    const DirectCase& c = GetParam();
    PageServer server;
    ASSERT_TRUE(server.listening());
    server.page(S("/login"), kSearchThenLogon);
    SignInWindow w(server.url(S("/login")), vqx::kDirectEnter);
    // The user clicks into the first box once the page is there, and into the next one as
    // soon as a value appears in it.
    w.whenLoaded([&] {
        w.run(S(R"((function (ids) {
  const next = i => {
    if (i >= ids.length) return;
    const el = document.getElementById(ids[i]);
    el.addEventListener('input', () => setTimeout(() => next(i + 1), 0), {once: true});
    el.focus();
  };
  next(0);
})(%1))")
                  .arg(json(c.focusOrder)));
    });
    w.doubleClickRow();

    EXPECT_EQ(w.eval(kInputValues), json(c.holds));
    EXPECT_TRUE(w.presenter.shown.empty());
    EXPECT_EQ(w.state.NavBusy, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Focus, DirectEnterTest,
    ::testing::Values(
        DirectCase{"username_then_password", {S("u"), S("p")}, {S("news"), kUser, kPass}},
        DirectCase{"password_then_username", {S("p"), S("u")}, {S("news"), kUser, kPass}},
        // Any text input that has the focus takes the username.
        DirectCase{"search_box_then_password", {S("q"), S("p")}, {kUser, S(""), kPass}}),
    [](const auto& info) { return std::string(info.param.what); });

// ---- a page that moves to another site ------------------------------------------------------

struct MovedCase {
    const char* what;
    qint16 method;
    QString message;
};

void PrintTo(const MovedCase& c, std::ostream* os) {
    *os << c.what;
}

class MovedPageTest : public ::testing::TestWithParam<MovedCase> {};

TEST_P(MovedPageTest, APageOfAnotherOriginIsNeverFilled) {
    const MovedCase& c = GetParam();
    PageServer server;
    PageServer other; // the same host on another port: another origin
    ASSERT_TRUE(server.listening() && other.listening());
    server.page(S("/login"), kNeverFinishes);
    server.hold(S("/never.png"));
    // The same logon form, its username box focused, so a careless Direct-Enter would fill it.
    other.page(S("/login"), R"(<!DOCTYPE html><html><body><form>
<input type="text" name="login" id="u"><input type="password" name="pw" id="p">
</form><script>u.focus()</script></body></html>)");
    SignInWindow w(server.url(S("/login")), c.method);
    // Once the set's page is found (still loading), it sends itself to the other site.
    w.whenPageFound([&] { w.run(S("location.href = %1[0]").arg(json({other.url(S("/login"))}))); });
    w.doubleClickRow();

    EXPECT_EQ(w.page()->url(), QUrl(other.url(S("/login"))));
    EXPECT_EQ(w.eval(kInputValues), json({S(""), S("")}));
    EXPECT_EQ(w.presenter.texts(), QStringList{c.message});
    EXPECT_EQ(w.state.NavBusy, 0);
}

INSTANTIATE_TEST_SUITE_P(Methods, MovedPageTest,
                         ::testing::Values(MovedCase{"auto_enter", vqx::kAutoEnter, kAutoNotFound},
                                           MovedCase{"direct_enter", vqx::kDirectEnter,
                                                     kDirectFailed}),
                         [](const auto& info) { return std::string(info.param.what); });

// ---- Manual-Enter, cancel, closing -----------------------------------------------------------

TEST(SignIn, ManualEnterOnlyNavigates) {
    PageServer server;
    ASSERT_TRUE(server.listening());
    server.page(S("/login"), kSearchThenLogon);
    SignInWindow w(server.url(S("/login")), vqx::kManualEnter);
    QSignalSpy finished(&internalBrowserOf(*w.form), &vqx::InternalBrowser::pageLoadFinished);
    w.doubleClickRow();
    EXPECT_EQ(w.state.NavBusy, 0); // nothing waits for the page
    ASSERT_TRUE(finished.wait(15000));
    EXPECT_EQ(w.form->listShown(), 0);
    EXPECT_EQ(w.page()->url(), QUrl(server.url(S("/login"))));
    EXPECT_EQ(w.eval(kInputValues), json({S("news"), S(""), S("")}));
    EXPECT_TRUE(w.presenter.shown.empty());
}

TEST(SignIn, TheMenuCancelsTheWaitForAPageThatNeverFinishes) {
    PageServer server;
    ASSERT_TRUE(server.listening());
    server.page(S("/login"), kNeverFinishes);
    server.hold(S("/never.png"));
    SignInWindow w(server.url(S("/login")), vqx::kAutoEnter);
    w.whenPageFound([&] { w.form->listView()->menuAction(S("mnu1CancelAutoNav"))->trigger(); });
    w.doubleClickRow();

    EXPECT_EQ(w.presenter.texts(), QStringList{kAutoCancelled});
    EXPECT_NE(w.eval(S("document.readyState")), S("complete"));
    EXPECT_EQ(w.eval(kInputValues), json({S(""), S("")}));
    EXPECT_EQ(w.state.NavBusy, 0);
    EXPECT_EQ(w.state.NavStatus, 0);
}

TEST(SignIn, ClosingDuringTheWaitClosesAfterItEndsWithoutAMessage) {
    PageServer server;
    ASSERT_TRUE(server.listening());
    server.page(S("/login"), kNeverFinishes);
    server.hold(S("/never.png"));
    SignInWindow w(server.url(S("/login")), vqx::kAutoEnter);
    bool shownAfterClose = false;
    w.whenPageFound([&] {
        w.form->close();
        shownAfterClose = w.form->isVisible();
    });
    w.doubleClickRow();

    EXPECT_TRUE(shownAfterClose);                             // refused while the wait ran
    EXPECT_TRUE(w.form->isVisible());                         // still open as the wait ends
    EXPECT_TRUE(w.form->navController().timer2().isActive()); // Timer2 closes it
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.form->isVisible(); }, 5000));
    EXPECT_TRUE(w.presenter.shown.empty());
    EXPECT_EQ(w.state.NavBusy, 0);
}

// ---- the user clicks from one box to the other between the read and the write ----------------

// The real page's document, with the user's click into the username box landing just after the
// controller has read that the password box has the focus, before it writes the password.
class ClickBetweenReadAndWrite final : public vqx::PageDocument {
public:
    vqx::PageDocument* real = nullptr;
    std::function<void()> click;
    bool clicked = false;

    std::optional<QString> readyState() override { return real->readyState(); }
    std::optional<QString> url() override { return real->url(); }
    std::optional<std::vector<vqx::FormElement>> formElements() override {
        return real->formElements();
    }
    std::optional<vqx::FormElement> activeElement() override {
        std::optional<vqx::FormElement> focused = real->activeElement();
        if (!clicked && focused && focused->type == S("password")) {
            clicked = true;
            click();
        }
        return focused;
    }
    bool setFormElementValue(const vqx::FormElement& which, const QString& value,
                             const QString& requiredOrigin) override {
        return real->setFormElementValue(which, value, requiredOrigin);
    }
    bool setActiveElementValue(const QString& value, const QString& expectedType,
                               const QString& requiredOrigin) override {
        return real->setActiveElementValue(value, expectedType, requiredOrigin);
    }
};

// The internal browser, its page's document seen through the decorator above.
class ClickingBrowser final : public vqx::LocalBrowser {
public:
    explicit ClickingBrowser(vqx::InternalBrowser& real) : real_(real) {}
    ClickBetweenReadAndWrite doc;

    void navigate(const QString& url) override { real_.navigate(url); }
    vqx::PageDocument* document() override {
        doc.real = real_.document();
        return doc.real ? &doc : nullptr;
    }
    bool browserViewShown() const override { return true; }
    void showBrowserView(bool) override {}

private:
    vqx::InternalBrowser& real_;
};

using DirectEnterFocusTest = BrowserFixture;

TEST_F(DirectEnterFocusTest, APasswordNeverLandsInTheBoxClickedJustBeforeTheWrite) {
    // The page notes every value its username box is given, and the user goes on to the
    // password box once the username shows.
    server.page(S("/login"), R"(<!DOCTYPE html><html><body><form>
<input type="text" name="login" id="u"><input type="password" name="pw" id="p">
</form><script>
window.seenInU = [];
u.addEventListener('input', () => { seenInU.push(u.value); setTimeout(() => p.focus(), 0); });
</script></body></html>)");
    vqx::test::ScriptedPresenter presenter;
    vqx::AppState state;
    state.settings.LocalBrowser = 1;
    state.windowPassword = kWindowPassword;
    state.messages.setPresenter(&presenter);
    vqx::NavController nav(state);
    ClickingBrowser clicking(*browser);
    clicking.doc.click = [this] { pageEval(S("u.focus()")); };
    nav.setLocalBrowser(&clicking);
    QObject::connect(browser.get(), &vqx::InternalBrowser::pageLoadFinished, &nav, [&] {
        nav.pageLoadFinished();
        browser->page()->runJavaScript(S("p.focus()")); // the user starts in the password box
    });

    vqx::ListRow row;
    row.text = S("Logon");
    row.tag = kUser;
    row.icon = vqx::kDirectEnter;
    row.sub[3] = server.url(S("/login"));
    {
        vqx::CryptSession session(state.crypt);
        row.key = S("K1P") + state.crypt.EncryptStr(kPass, kWindowPassword);
    }
    nav.startFromRow(row, vqx::NavEntry::Menu);

    EXPECT_TRUE(clicking.doc.clicked);
    EXPECT_EQ(pageEval(S("JSON.stringify(seenInU)")).toString(), json({kUser}));
    EXPECT_EQ(pageEval(kInputValues).toString(), json({kUser, kPass}));
    EXPECT_TRUE(presenter.shown.empty());
}

} // namespace
