// Navigate-and-enter from the main window, over the fake internal browser.

#include "app/AppState.h"
#include "base/Module1.h"
#include "base/PasswordRecord.h"
#include "fs/FileIo.h"
#include "platform/SecretClipboard.h"
#include "store/FolderList.h"
#include "support/FakeLocalBrowser.h"
#include "support/ListViewRows.h"
#include "support/ScriptedPresenter.h"
#include "ui/main/Form11.h"
#include "ui/main/StatusBar.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <tuple>

using namespace vqx;

namespace {

QString S(const char* s) {
    return QString::fromUtf8(s);
}

const QString kWindowPassword = S("Secret 1");
const QString kSite = S("https://bank.example/login");
const QString kCancelled = S("\r\n\r\n\r\nAuto-Enter Cancelled");

// An unlocked main window over a store with one set, and a fake internal browser that the
// window makes through its factory on first use.
struct LogonWindow {
    QTemporaryDir tmp;
    test::ScriptedPresenter presenter;
    AppState state;
    std::unique_ptr<Form11> form;
    std::unique_ptr<test::FakeLocalBrowser> browser;
    int browsersMade = 0;

    explicit LogonWindow(qint16 method, qint16 singleClick = 0) {
        state.paths = AppPaths::forAppData(tmp.path(), tmp.filePath(S("data")));
        EXPECT_TRUE(makeOwnerDir(state.paths.dataRoot).ok());
        state.messages.setPresenter(&presenter);
        state.settings.StartState = 2;
        state.settings.MsgFlags = defaultMsgFlags();
        state.settings.LocalBrowser = 1;
        state.settings.SingleClick = singleClick;
        CryptSession session(state.crypt);
        EXPECT_TRUE(PasswordRecord::make(state.crypt, kWindowPassword, kDefaultCheckValue)
                        .writeFile(state.paths.passwordFile)
                        .ok());
        LinksRecord set;
        set.title = S("Bank");
        set.url = kSite;
        set.username = S("alice");
        set.passwordCipher = state.crypt.EncryptStr(S("pa55 word"), kWindowPassword);
        set.method = method;
        set.userBox = S("login");
        set.userId = S("u");
        set.passBox = S("pw");
        set.passId = S("p");
        EXPECT_TRUE(appendRecord(state.paths.dataRoot, set, state.crypt, kWindowPassword).ok());

        form = std::make_unique<Form11>(state);
        form->setLocalBrowserFactory([this] {
            ++browsersMade;
            browser = std::make_unique<test::FakeLocalBrowser>();
            browser->page.add(S("text"), S("login"), S("u"));
            browser->page.add(S("password"), S("pw"), S("p"));
            if (onMade)
                onMade(*browser);
            return browser.get();
        });
        form->navController().setWaitStep(20);
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        form->Form_Activate();
        auto* box = form->findChild<QLineEdit*>(S("Text4"));
        QTest::keyClicks(box, kWindowPassword);
        QTest::keyClick(box, Qt::Key_Return);
        EXPECT_TRUE(state.unlocked);
        EXPECT_EQ(form->listView()->rows().size(), 1u);
    }
    ~LogonWindow() {
        if (form)
            form->close();
    }

    // A point on the title of the set's row.
    QPoint rowCentre() const {
        const QRect row = vqx::test::rowRect(*form->listView(), 0);
        return {row.left() + 20, row.center().y()};
    }
    QWidget* listArea() const { return form->listView()->viewport(); }
    // As the user double-clicks: a click, then the second press reported as a double-click.
    void doubleClickRow() const {
        QTest::mouseClick(listArea(), Qt::LeftButton, {}, rowCentre());
        QTest::mouseDClick(listArea(), Qt::LeftButton, {}, rowCentre());
    }
    QCheckBox* check4() const { return form->findChild<QCheckBox*>(S("Check4")); }
    QAction* listItem(const char* name) const { return form->listView()->menuAction(S(name)); }
    int navigations() const { return browser ? int(browser->navigations.size()) : 0; }
    // Runs `what` from the event loop while the process waits.
    void later(int ms, std::function<void()> what) {
        QTimer::singleShot(ms, form.get(), std::move(what));
    }

    // Runs before the made browser is handed over (the page's behaviour).
    std::function<void(test::FakeLocalBrowser&)> onMade;
};

// A browser that never shows the set's page: the process waits until it is ended.
void neverShowsThePage(test::FakeLocalBrowser& b) {
    b.onNavigate = [](test::FakeLocalBrowser& self, const QString&) {
        self.page.pageUrl = S("https://sso.example/elsewhere"); // another site
    };
}

} // namespace

TEST(Form11Logon, DoubleClickAutoEntersThroughTheInternalBrowser) {
    LogonWindow w(kAutoEnter);
    EXPECT_EQ(w.browsersMade, 0); // not at start-up, nor at the unlock
    bool check4During = true;
    qint16 listShownDuring = -1;
    w.onMade = [&](test::FakeLocalBrowser& b) {
        b.onNavigate = [&](test::FakeLocalBrowser& self, const QString& url) {
            check4During = w.check4()->isEnabled();
            listShownDuring = w.form->listShown();
            self.page.pageUrl = url;
        };
    };
    w.doubleClickRow();
    ASSERT_EQ(w.browsersMade, 1);
    EXPECT_EQ(w.browser->navigations, QStringList({kSite}));
    EXPECT_EQ(listShownDuring, 0); // the browser view was shown before the page was asked for
    EXPECT_FALSE(check4During);
    EXPECT_TRUE(w.check4()->isEnabled());
    EXPECT_EQ(w.browser->page.value(0), S("alice"));
    EXPECT_EQ(w.browser->page.value(1), S("pa55 word"));
    EXPECT_TRUE(w.presenter.shown.empty());
    EXPECT_EQ(w.state.NavBusy, 0);

    // The same browser serves the next navigation.
    w.form->Label1_Click();
    w.listItem("mnu1NavTo")->trigger();
    EXPECT_EQ(w.browsersMade, 1);
    EXPECT_EQ(w.navigations(), 2);
}

TEST(Form11Logon, OneClickOptionAndTheSwallowedClickAfterARightClick) {
    {
        LogonWindow w(kManualEnter, 0);
        QTest::mouseClick(w.listArea(), Qt::LeftButton, {}, w.rowCentre());
        EXPECT_EQ(w.navigations(), 0); // a click alone does not navigate
        w.doubleClickRow();
        EXPECT_EQ(w.navigations(), 1);
    }
    LogonWindow w(kManualEnter, 1);
    QTest::mouseClick(w.listArea(), Qt::RightButton, {}, w.rowCentre());
    w.form->listView()->listMenu()->hide();
    QTest::mouseClick(w.listArea(), Qt::LeftButton, {}, w.rowCentre());
    EXPECT_EQ(w.navigations(), 0); // the click after the right button is swallowed
    QTest::mouseClick(w.listArea(), Qt::LeftButton, {}, w.rowCentre());
    EXPECT_EQ(w.navigations(), 1);
    EXPECT_EQ(w.form->listShown(), 0);
    w.form->Label1_Click();
    w.form->ListView1_DblClick(); // with the option on a double-click adds nothing
    EXPECT_EQ(w.navigations(), 1);
    EXPECT_TRUE(w.presenter.shown.empty());
}

TEST(Form11Logon, SecondStartIsRefusedAndTheMenuCancelsTheWait) {
    LogonWindow w(kAutoEnter);
    w.onMade = neverShowsThePage;
    bool check4During = true;
    w.later(60, [&] {
        check4During = w.check4()->isEnabled();
        w.form->Label1_Click();
        w.listItem("mnu1NavTo")->trigger(); // answered with the busy message at once
    });
    w.later(120, [&] { w.listItem("mnu1CancelAutoNav")->trigger(); });
    w.listItem("mnu1NavTo")->trigger();
    EXPECT_FALSE(check4During);
    EXPECT_TRUE(w.check4()->isEnabled());
    ASSERT_EQ(w.presenter.shown.size(), 2u);
    EXPECT_TRUE(w.presenter.shown[0].text.contains(S("You Already Have An Auto or Direct Enter")));
    EXPECT_EQ(w.presenter.shown[1].text, kCancelled);
    EXPECT_EQ(w.navigations(), 1);
    EXPECT_EQ(w.state.NavBusy, 0);
    EXPECT_EQ(w.state.NavStatus, 0);
}

TEST(Form11Logon, BrowserCloseButtonCancelsTheWait) {
    LogonWindow w(kAutoEnter);
    w.onMade = neverShowsThePage;
    w.later(60, [&] { w.form->findChild<QPushButton*>(S("Command2"))->click(); });
    w.listItem("mnu1NavTo")->trigger();
    EXPECT_EQ(w.form->listShown(), 1);
    ASSERT_EQ(w.presenter.shown.size(), 1u);
    EXPECT_EQ(w.presenter.shown[0].text, kCancelled);
}

TEST(Form11Logon, ClosingDuringAWaitClosesHalfASecondAfterItEndsWithoutAMessage) {
    LogonWindow w(kAutoEnter);
    w.onMade = neverShowsThePage;
    bool visibleAfterClose = false;
    w.later(60, [&] {
        w.form->close();
        visibleAfterClose = w.form->isVisible();
    });
    w.listItem("mnu1NavTo")->trigger();
    EXPECT_TRUE(visibleAfterClose);   // refused while the wait ran
    EXPECT_TRUE(w.form->isVisible()); // and still open as the wait ends
    EXPECT_TRUE(w.presenter.shown.empty());
    EXPECT_NE(FileMissing(w.state.paths.settingsFile), 0); // not unloaded yet
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.form->isVisible(); }, 5000));
    EXPECT_EQ(FileMissing(w.state.paths.settingsFile), 0); // the normal closing ran
    EXPECT_TRUE(w.presenter.shown.empty());
    EXPECT_EQ(w.state.NavBusy, 0);
}

TEST(Form11Logon, BrowserWindowPickRunsOnlyWhileACaptureWaitsWithoutLocal) {
    LogonWindow w(kAutoEnter);
    const QTimer* timer4 = w.form->timer4();
    ASSERT_NE(timer4, nullptr);
    EXPECT_EQ(timer4->interval(), 500);
    w.form->startBrowserSelection(); // "Local" is ticked: nothing to pick
    EXPECT_FALSE(timer4->isActive());
    w.check4()->click(); // unticked while the capture waits: the pick starts
    EXPECT_EQ(w.state.settings.LocalBrowser, 0);
    EXPECT_TRUE(timer4->isActive());
    w.check4()->click(); // ticked again: it stops
    EXPECT_FALSE(timer4->isActive());
    w.check4()->click();
    EXPECT_TRUE(timer4->isActive());
    w.form->stopBrowserSelection();
    EXPECT_FALSE(timer4->isActive());
    w.check4()->click();
    w.check4()->click(); // no capture waits: unticking starts nothing
    EXPECT_FALSE(timer4->isActive());

    // Without a window system the tick asks the driven browser, which does not run: no pick.
    QStringList boxes;
    QObject::connect(w.form.get(), &Form11::selectedBrowserChanged,
                     [&](const QString& t) { boxes << t; });
    w.form->Timer4_Timer();
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_EQ(w.form->browserSelection().SelectedBrowserWnd, 0u);
}

// The title editor of the list, if one is open.
QLineEdit* titleEditor(const Form11& form) {
    for (QLineEdit* e : form.listView()->viewport()->findChildren<QLineEdit*>())
        if (e->isVisible())
            return e;
    return nullptr;
}

TEST(Form11Logon, ADoubleClickOnTheSelectedSetSignsInAndNeverLeavesAnEditor) {
    LogonWindow w(kAutoEnter);
    // The page comes after the double-click time: the sign-in's wait outlasts it.
    w.onMade = [](test::FakeLocalBrowser& b) {
        b.onNavigate = [](test::FakeLocalBrowser& self, const QString& url) {
            QTimer::singleShot(QApplication::doubleClickInterval() + 200,
                               [&self, url] { self.page.pageUrl = url; });
        };
    };
    LogonListView* list = w.form->listView();
    ASSERT_TRUE(list->selectionModel()->isRowSelected(0, {}));
    w.doubleClickRow();
    EXPECT_EQ(w.navigations(), 1);
    EXPECT_EQ(w.browser->page.value(1), S("pa55 word")); // signed in
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    EXPECT_EQ(titleEditor(*w.form), nullptr);
    EXPECT_FALSE(list->titleEditPending());
    EXPECT_TRUE(w.presenter.shown.empty());

    // A sign-in that leaves the list in sight (as one in the desktop browser does).
    LogonWindow m(kManualEnter);
    m.doubleClickRow();
    m.form->Label1_Click(); // back to the list at once
    ASSERT_EQ(m.form->listShown(), 1);
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    EXPECT_EQ(m.navigations(), 1);
    EXPECT_EQ(titleEditor(*m.form), nullptr);
}

TEST(Form11Logon, TheTitleEditorOpensFromADelayedClickF2AndTheMenu) {
    const std::pair<const char*, std::function<void(LogonWindow&)>> starts[] = {
        {"click on the selected set",
         [](LogonWindow& w) {
             QTest::mouseClick(w.listArea(), Qt::LeftButton, {}, w.rowCentre());
             EXPECT_EQ(titleEditor(*w.form), nullptr); // not before the double-click time
             QTest::qWait(QApplication::doubleClickInterval() + 100);
         }},
        {"F2", [](LogonWindow& w) { QTest::keyClick(w.form->listView(), Qt::Key_F2); }},
        {"Rename Title", [](LogonWindow& w) { w.listItem("mnu1RenameTitle")->trigger(); }},
    };
    for (const auto& [name, start] : starts) {
        SCOPED_TRACE(name);
        LogonWindow w(kManualEnter);
        w.form->listView()->setFocus();
        start(w);
        QLineEdit* editor = titleEditor(*w.form);
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->text(), S("Bank"));
        EXPECT_EQ(w.navigations(), 0);
    }
    LogonWindow w(kManualEnter);
    EXPECT_EQ(w.listItem("mnu1RenameTitle")->text(), S("Rename Title"));
}

TEST(Form11Logon, KeyboardRoutesToTheMenusAndTheCopies) {
    const std::pair<Qt::Key, Qt::KeyboardModifiers> menuKeys[] = {{Qt::Key_F10, Qt::ShiftModifier},
                                                                  {Qt::Key_Menu, Qt::NoModifier}};
    for (const auto& [key, mods] : menuKeys) {
        LogonWindow w(kManualEnter);
        QMenu* listMenu = w.form->listView()->listMenu();
        QTest::keyClick(w.form->listView(), key, mods);
        EXPECT_TRUE(listMenu->isVisible()) << key;
        listMenu->hide();
        QMenu* folderMenu = w.form->treeView()->folderMenu();
        QTest::keyClick(w.form->treeView(), key, mods);
        EXPECT_TRUE(folderMenu->isVisible()) << key;
        folderMenu->hide();
        EXPECT_EQ(w.navigations(), 0);
    }

    const std::tuple<Qt::Key, Qt::KeyboardModifiers, QString, QString> copies[] = {
        {Qt::Key_C, Qt::ControlModifier, S("alice"), S("Username")},
        {Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier, S("pa55 word"), S("Password")},
        {Qt::Key_U, Qt::ControlModifier, kSite, S("URL address")},
    };
    LogonWindow w(kManualEnter);
    auto* bar = w.form->findChild<StatusBar*>();
    for (const auto& [key, mods, expected, what] : copies) {
        QGuiApplication::clipboard()->setText(S("before"));
        w.form->clipboard()->clearNow();
        QTest::keyClick(w.form->listView(), key, mods);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), expected);
        EXPECT_EQ(bar->panelText(2), what + S(" copied; the clipboard clears in 30 s"));
        EXPECT_TRUE(w.form->clipboard()->timerActive()); // cleared after the interval
        EXPECT_EQ(w.form->clipboard()->interval(), 30000);
    }
}
