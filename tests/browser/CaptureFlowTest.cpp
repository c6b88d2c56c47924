// Capturing a logon page from the main window with the real internal browser: the test serves
// logon pages on 127.0.0.1, types into them as a user does (key events into the web view),
// starts the capture from the add button or the list menu, answers the add-page window, and
// then starts the program again from the files and signs in with the new set.

#include "app/AppState.h"
#include "base/PasswordRecord.h"
#include "browser/BrowserFixture.h"
#include "browser/InternalBrowser.h"
#include "fs/FileIo.h"
#include "logon/Capture.h"
#include "store/FolderList.h"
#include "support/ListViewRows.h"
#include "support/ScriptedPresenter.h"
#include "ui/dialogs/FrmAddPage.h"
#include "ui/main/Form11.h"
#include "ui/main/LogonListView.h"

#include <QAction>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWebEngineView>

#include <deque>
#include <functional>

namespace {

using vqx::Form11;
using vqx::FrmAddPage;

QString S(const char* s) {
    return QString::fromUtf8(s);
}

const QString kWindowPassword = S("Secret 1");
const QString kUser = S("alice");
const QString kPass = S("pa55 word");

const QString kInputValues =
    S("JSON.stringify(Array.from(document.querySelectorAll('input'), e => e.value))");

QString json(const QStringList& values) {
    return QString::fromUtf8(
        QJsonDocument(QJsonArray::fromStringList(values)).toJson(QJsonDocument::Compact));
}

// A search form holding text, then the logon form.
const QByteArray kSearchThenLogon = R"(<!DOCTYPE html><html><body>
<form><input type="text" name="q" id="q"></form>
<form><input type="text" name="login" id="u"><input type="password" name="pw" id="p"></form>
</body></html>)";

// A nickname box holding text between the username and the password box, and a second
// password box: only the values typed in the add-page window tell which boxes are the logon's.
const QByteArray kAmbiguous = R"(<!DOCTYPE html><html><body>
<form><input type="text" name="login" id="u"><input type="text" name="nick" id="n" value="Al">
<input type="password" name="pw" id="p"><input type="password" name="pin" id="pin" value="1234">
</form></body></html>)";

// Inputs with neither name nor id.
const QByteArray kAnonymous = R"(<!DOCTYPE html><html><body>
<form><input type="text"><input type="password"></form></body></html>)";

// Only a password input; the page adds the username box when asked.
const QByteArray kPasswordOnly = R"(<!DOCTYPE html><html><body>
<form id="f"><input type="password" name="pw" id="p"></form>
<script>function addUser() { const u = document.createElement('input'); u.type = 'text';
u.name = 'login'; u.id = 'u'; f.insertBefore(u, f.firstChild); }</script>
</body></html>)";

// The store lives in a temporary directory across restarts of the main window.
struct Program {
    QTemporaryDir tmp;
    vqx::test::ScriptedPresenter presenter;
    std::unique_ptr<vqx::AppState> state;
    std::unique_ptr<Form11> form;
    QTimer user; // the user's actions while a capture waits for the add-page window
    std::deque<std::function<void(FrmAddPage&)>> addPageSteps;
    QStringList label2Seen; // what the capture label said while the add-page window waited

    Program() {
        QObject::connect(&user, &QTimer::timeout, [this] { actInAddPage(); });
        start();
        vqx::CryptSession session(state->crypt);
        EXPECT_TRUE(
            vqx::PasswordRecord::make(state->crypt, kWindowPassword, vqx::kDefaultCheckValue)
                .writeFile(state->paths.passwordFile)
                .ok());
        open();
    }
    ~Program() { stop(); }

    void start() {
        state = std::make_unique<vqx::AppState>();
        state->paths = vqx::AppPaths::forAppData(kResourceDir, tmp.filePath(S("data")));
        EXPECT_TRUE(vqx::makeOwnerDir(state->paths.dataRoot).ok());
        state->messages.setPresenter(&presenter);
        state->settings.StartState = 2;
        state->settings.MsgFlags = vqx::defaultMsgFlags();
        state->settings.LocalBrowser = 1;
    }
    void open() {
        form = std::make_unique<Form11>(*state);
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        form->Form_Activate();
        auto* box = form->findChild<QLineEdit*>(S("Text4"));
        QTest::keyClicks(box, kWindowPassword);
        QTest::keyClick(box, Qt::Key_Return);
        EXPECT_TRUE(state->unlocked);
    }
    void stop() {
        user.stop();
        if (form && form->isVisible())
            form->close();
        form.reset();
    }
    // Closes the program and starts it again from its files.
    void restart() {
        stop();
        start();
        open();
    }

    void messageMode() { state->messages.MsgFlags[vqx::Capture::kFlagAddPageOff - 1] = '1'; }

    // Shows the browser view and loads the address, as the user does with the address box.
    void browse(const QString& url) {
        if (form->listShown() == 1)
            form->Label1_Click();
        form->findChild<QLineEdit*>(S("Text2"))->setText(url);
        form->Command9_Click();
        // The engine may show its blank page first: wait for this address, loaded.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return page() && page()->url() == QUrl(url) &&
                       eval(S("document.readyState")) == S("complete");
            },
            15000));
    }
    QWebEnginePage* page() const { return internalBrowserOf(*form).page(); }
    QString eval(const QString& script) const { return evalIn(page(), script).toString(); }
    QString values() const { return eval(kInputValues); }

    // Clicks into input `index` of the page and types the text with the keyboard.
    void typeInto(int index, const QString& text) {
        QWebEngineView* view = internalBrowserOf(*form).view();
        QWidget* target = view->focusProxy() ? view->focusProxy() : view;
        const QString input = S("document.querySelectorAll('input')[%1]").arg(index);
        const QStringList at =
            eval(S("(r => [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)]"
                   ".join(' '))(%1.getBoundingClientRect())")
                     .arg(input))
                .split(QLatin1Char(' '));
        ASSERT_EQ(at.size(), 2);
        const QPoint point(at[0].toInt(), at[1].toInt());
        form->activateWindow();
        const auto focused = [&] {
            return eval(S("document.activeElement === %1").arg(input)) == S("true");
        };
        // A click the page missed is clicked again, as a user does.
        bool inBox = false;
        for (int attempt = 0; attempt < 5 && !inBox; ++attempt) {
            QTest::mouseMove(target, point);
            QTest::mouseClick(target, Qt::LeftButton, {}, point, 50);
            inBox = QTest::qWaitFor(focused, 1000);
        }
        ASSERT_TRUE(inBox) << "input " << index << " at " << qPrintable(at.join(QLatin1Char(' ')))
                           << " never got the focus; focused: "
                           << qPrintable(eval(
                                  S("document.activeElement.outerHTML + document.hasFocus()")));
        QTest::keyClicks(target, text);
        const QString read = input + S(".value");
        EXPECT_TRUE(QTest::qWaitFor([&] { return eval(read) == text; }, 5000))
            << "input " << index << " holds " << qPrintable(eval(read));
    }

    // Starts the capture with the add button; returns when it has ended.
    void captureWithButton() {
        user.start(20);
        form->findChild<QPushButton*>(S("Command7"))->click();
        user.stop();
    }
    void captureFromListMenu() {
        user.start(20);
        form->listView()->menuAction(S("mnu1AddNewListItem"))->trigger();
        user.stop();
    }

    void actInAddPage() {
        FrmAddPage* w = form->addPageWindow();
        if (!w || state->AddPageResult != 0)
            return;
        if (addPageSteps.empty()) {
            // A wait the test did not expect: give up rather than wait for ever.
            ADD_FAILURE() << "the add-page window waits again";
            w->findChild<QPushButton*>(S("Command2"))->click();
            return;
        }
        auto* label = form->findChild<QLabel*>(S("Label2"));
        label2Seen << (label->isVisible() ? label->text() : S("(hidden)"));
        auto step = std::move(addPageSteps.front());
        addPageSteps.pop_front();
        step(*w);
    }

    const std::vector<vqx::ListRow>& rows() const { return form->listView()->rows(); }

    // Selects the last row and double-clicks it.
    void signInWithLastRow() {
        auto* list = form->listView();
        const QModelIndex item = vqx::test::rowIndex(*list, list->model()->rowCount() - 1);
        ASSERT_TRUE(item.isValid());
        list->scrollTo(item);
        const QRect r = vqx::test::rowRect(*list, item.row());
        const QPoint at(r.left() + 20, r.center().y());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    }
};

// The add-page window's boxes typed and Okay pressed.
std::function<void(FrmAddPage&)> okay(const QString& user = {}, const QString& pass = {}) {
    return [user, pass](FrmAddPage& w) {
        QTest::keyClicks(w.findChild<QLineEdit*>(S("Text3")), user);
        QTest::keyClicks(w.findChild<QLineEdit*>(S("Text4")), pass);
        w.findChild<QPushButton*>(S("Command1"))->click();
    };
}

void expectAddedAndSelected(Program& p, const QString& url, qint16 method,
                            const QStringList& idents) {
    const std::vector<vqx::ListRow>& rows = p.rows();
    ASSERT_EQ(rows.size(), 1u);
    const vqx::ListRow& row = rows[0];
    EXPECT_EQ(row.text, S("(edit on list)"));
    EXPECT_EQ(row.sub[3], url);
    EXPECT_EQ(row.tag, kUser);
    EXPECT_EQ(row.icon, method);
    EXPECT_EQ((QStringList{row.sub[4], row.sub[5], row.sub[6], row.sub[7]}), idents);
    EXPECT_EQ(p.form->listView()->selectedRows(), std::vector<int>{0});
    // Written to the folder's file.
    const vqx::LoadResult file =
        vqx::loadFolderList(p.state->paths.dataRoot, p.state->crypt, kWindowPassword, false);
    ASSERT_EQ(file.rows.size(), 1u);
    EXPECT_EQ(file.rows[0].key, row.key);
    EXPECT_TRUE(p.state->AddPagePass.isEmpty());
}

TEST(CaptureFlow, MessageModeWithASearchBoxThenAutoEnterAfterRestart) {
    PageServer server;
    ASSERT_TRUE(server.listening());
    server.page(S("/login"), kSearchThenLogon);
    Program p;
    p.browse(server.url(S("/login")));
    p.typeInto(0, S("news"));
    p.typeInto(1, kUser);
    p.typeInto(2, kPass);
    p.messageMode();
    p.presenter.answerNext(vqx::kMsgYes);
    p.captureWithButton();

    expectAddedAndSelected(p, server.url(S("/login")), vqx::kAutoEnter,
                           {S("login"), S("u"), S("pw"), S("p")});
    EXPECT_EQ(p.presenter.texts().last(), S("\r\n\r\n\r\n-Set Added Okay-"));
    EXPECT_FALSE(p.form->findChild<QLabel*>(S("Label2"))->isVisible());

    p.restart();
    ASSERT_EQ(p.rows().size(), 1u);
    p.signInWithLastRow();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return p.values() == json({S(""), kUser, kPass});
        },
        15000))
        << qPrintable(p.values());
}

TEST(CaptureFlow, AddPageModeValuesTypedThereTellTheBoxesApart) {
    PageServer server;
    ASSERT_TRUE(server.listening());
    server.page(S("/login"), kAmbiguous);
    Program p;
    p.browse(server.url(S("/login")));
    p.typeInto(0, kUser);
    p.typeInto(2, kPass);
    p.addPageSteps.push_back(okay(S(" alice "), kPass));
    p.presenter.answerNext(vqx::kMsgYes);
    p.captureWithButton();

    EXPECT_EQ(p.label2Seen, QStringList{S("From Local Browser")});
    EXPECT_EQ(p.form->addPageWindow(), nullptr);
    expectAddedAndSelected(p, server.url(S("/login")), vqx::kAutoEnter,
                           {S("login"), S("u"), S("pw"), S("p")});
    for (const QString& t : p.presenter.texts())
        EXPECT_FALSE(t.contains(kPass)) << qPrintable(t);

    p.restart();
    p.signInWithLastRow();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return p.values() == json({kUser, S("Al"), kPass, S("1234")});
        },
        15000))
        << qPrintable(p.values());
}

TEST(CaptureFlow, InputsWithoutNameOrIdGiveADirectEnterSet) {
    PageServer server;
    ASSERT_TRUE(server.listening());
    server.page(S("/anon"), kAnonymous);
    Program p;
    p.browse(server.url(S("/anon")));
    p.typeInto(0, kUser);
    p.typeInto(1, kPass);
    p.addPageSteps.push_back(okay());
    p.presenter.answerNext(vqx::kMsgYes);
    p.captureFromListMenu();
    expectAddedAndSelected(p, server.url(S("/anon")), vqx::kDirectEnter,
                           {QString(), QString(), QString(), QString()});

    p.restart();
    // Direct-Enter fills the inputs the user clicks once the page is there.
    QTimer clicks;
    int n = 0;
    QObject::connect(&clicks, &QTimer::timeout, [&] {
        if (!internalBrowserOf(*p.form).created() ||
            !p.page()->url().toString().endsWith(S("/anon")))
            return;
        p.page()->runJavaScript(S("document.querySelectorAll('input')[%1].focus()").arg(n++ % 2));
    });
    clicks.start(300);
    p.signInWithLastRow();
    clicks.stop();
    EXPECT_EQ(p.values(), json({kUser, kPass}));
}

TEST(CaptureFlow, OnlyAPasswordInputShowsTheProblemAndTheRetryAddsTheSet) {
    PageServer server;
    ASSERT_TRUE(server.listening());
    server.page(S("/pw"), kPasswordOnly);
    Program p;
    p.browse(server.url(S("/pw")));
    p.typeInto(0, kPass);

    // Message mode: the problem message, nothing added.
    p.messageMode();
    p.captureWithButton();
    ASSERT_EQ(p.presenter.texts().size(), 1);
    EXPECT_TRUE(p.presenter.texts()[0].startsWith(S("- Problem - \r\n")));
    EXPECT_TRUE(p.rows().empty());

    // The add-page window: the problem in its instruction box, then the user fixes the page.
    p.state->messages.MsgFlags[vqx::Capture::kFlagAddPageOff - 1] = '0';
    QString problem;
    bool errorShown = false;
    p.addPageSteps.push_back(okay());
    p.addPageSteps.push_back([&](FrmAddPage& w) {
        problem = w.findChild<QPlainTextEdit*>(S("Text1"))->toPlainText();
        errorShown = w.findChild<QLabel*>(S("Label4"))->isVisible();
        p.eval(S("addUser(), ''"));
        p.typeInto(0, kUser);
        w.findChild<QPushButton*>(S("Command1"))->click();
    });
    p.presenter.answerNext(vqx::kMsgYes);
    p.captureWithButton();
    EXPECT_TRUE(problem.startsWith(S("- Problem - \nVellumark did not find both your username, ")))
        << qPrintable(problem);
    EXPECT_TRUE(errorShown);
    expectAddedAndSelected(p, server.url(S("/pw")), vqx::kAutoEnter,
                           {S("login"), S("u"), S("pw"), S("p")});
}

TEST(CaptureFlow, CancelFromTheListMenuClosesTheAddPageWindow) {
    PageServer server;
    ASSERT_TRUE(server.listening());
    server.page(S("/login"), kSearchThenLogon);
    Program p;
    p.browse(server.url(S("/login")));
    p.addPageSteps.push_back(
        [&](FrmAddPage&) { p.form->listView()->menuAction(S("mnu1CancelAutoNav"))->trigger(); });
    p.captureWithButton();
    EXPECT_EQ(p.presenter.texts(), QStringList{S("\r\n\r\n\r\nProcess Cancelled")});
    EXPECT_EQ(p.form->addPageWindow(), nullptr);
    EXPECT_TRUE(p.rows().empty());
    EXPECT_EQ(p.state->NavBusy, 0);
    EXPECT_TRUE(p.form->findChild<QPushButton*>(S("Command7"))->isEnabled());
    EXPECT_FALSE(p.form->findChild<QLabel*>(S("Label2"))->isVisible());
}

} // namespace
