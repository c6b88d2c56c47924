// Capturing a new logon page from the main window over a fake internal browser: the add button
// and its label, the add-page window, the new row selected, and a write that fails on a full
// disk leaving the list and the file as they were.

#include "app/AppState.h"
#include "base/PasswordRecord.h"
#include "fs/FileIo.h"
#include "store/FolderList.h"
#include "support/FakeLocalBrowser.h"
#include "support/MainWindowFixture.h"
#include "support/ScriptedPresenter.h"
#include "ui/dialogs/FrmAddPage.h"
#include "ui/dialogs/WidgetMessagePresenter.h"
#include "ui/dialogs/WindowPlacement.h"
#include "ui/main/Form11.h"
#include "unit/StoreFixtures.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace vqx;

namespace {

QString S(const char* s) {
    return QString::fromUtf8(s);
}

const QString kSite = S("https://bank.example/login");

// An unlocked main window over a store with one set; the fake browser shows a filled-in logon
// page. With `smallDisk` the data root is a small file system that a test can fill.
struct CaptureWindow : test::MainWindowFixture {
    std::optional<test::SmallFileSystem> disk;
    test::FakeLocalBrowser browser;
    QStringList labelSeen;

    explicit CaptureWindow(bool smallDisk = false) {
        if (smallDisk)
            disk.emplace(state.paths.dataRoot, 64 * 1024);
        state.settings.LocalBrowser = 1;
        addSet(QString(), S("Old"), S("https://old.example/"), QString());

        browser.page.pageUrl = kSite;
        browser.page.add(S("text"), S("login"), S("u"), S("alice"));
        browser.page.add(S("password"), S("pw"), S("p"), S("pa55"));
        open([this](Form11& w) {
            w.setLocalBrowser(&browser);
            w.navController().setWaitStep(10);
            w.capture().setWaitStep(10);
        });
        unlock();
    }
    ~CaptureWindow() {
        // Before the browser it uses goes.
        if (form)
            form->close();
        form.reset();
    }

    QLabel* label2() const { return form->findChild<QLabel*>(S("Label2")); }
    QPushButton* command7() const { return form->findChild<QPushButton*>(S("Command7")); }

    // Clicks the add button; the user presses Okay in the add-page window once it is up.
    void captureWithOkay() {
        QTimer user;
        QObject::connect(&user, &QTimer::timeout, [this] {
            FrmAddPage* w = form->addPageWindow();
            if (!w || state.AddPageResult != 0)
                return;
            labelSeen << (label2()->isVisible() ? label2()->text() : S("(hidden)"));
            EXPECT_FALSE(command7()->isEnabled());
            w->findChild<QPushButton*>(S("Command1"))->click();
        });
        user.start(10);
        command7()->click();
    }
};

TEST(Form11Capture, AddButtonAppendsTheSetAndSelectsIt) {
    CaptureWindow w;
    EXPECT_FALSE(w.label2()->isVisible());
    w.presenter.answerNext(kMsgYes);
    w.captureWithOkay();

    EXPECT_EQ(w.labelSeen, QStringList{S("From Local Browser")});
    EXPECT_FALSE(w.label2()->isVisible());
    EXPECT_TRUE(w.command7()->isEnabled());
    EXPECT_EQ(w.form->addPageWindow(), nullptr);
    const std::vector<ListRow>& rows = w.form->listView()->rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].text, S("(edit on list)"));
    EXPECT_EQ(rows[1].sub[3], kSite);
    EXPECT_EQ(rows[1].icon, kAutoEnter);
    EXPECT_EQ(rows[1].keyNumber(), S("2"));
    EXPECT_EQ(w.form->listView()->selectedRows(), std::vector<int>{1});
    EXPECT_EQ(w.form->listView()->currentRow(), 1);
    EXPECT_EQ(w.presenter.texts().last(), S("\r\n\r\n\r\n-Set Added Okay-"));
    const LoadResult file =
        loadFolderList(w.state.paths.dataRoot, w.state.crypt, test::kShellPassword, false);
    ASSERT_EQ(file.rows.size(), 2u);
    EXPECT_EQ(file.rows[1].key, rows[1].key);
}

// A set another program added to the shown folder's file meanwhile: the capture's set goes
// after it, and the list shows both (it is loaded again, not the stale list plus the new row).
TEST(Form11Capture, ASetAddedElsewhereMeanwhileIsShownWithTheCapturedOne) {
    CaptureWindow w;
    w.addSet(QString(), S("Elsewhere"), S("https://elsewhere.example/"), QString());
    w.presenter.answerNext(kMsgYes);
    w.captureWithOkay();
    QStringList shown;
    for (const ListRow& r : w.form->listView()->rows())
        shown << r.text;
    EXPECT_EQ(shown, QStringList({S("Old"), S("Elsewhere"), S("(edit on list)")}));
    EXPECT_EQ(w.form->listView()->currentRow(), 2);
    const LoadResult file =
        loadFolderList(w.state.paths.dataRoot, w.state.crypt, test::kShellPassword, false);
    ASSERT_EQ(file.rows.size(), 3u);
    EXPECT_EQ(file.rows[2].text, S("(edit on list)"));
}

TEST(Form11Capture, FullDiskLeavesListAndFileAsTheyWere) {
    CaptureWindow w(true);
    if (!w.disk->ok())
        GTEST_SKIP() << "mounting a small file system needs root";
    const QString links = linksFilePath(w.state.paths.dataRoot);
    const QByteArray before = test::fileBytes(links);
    ASSERT_EQ(w.form->listView()->rows().size(), 1u);
    ASSERT_TRUE(w.disk->fill());
    w.presenter.answerNext(kMsgYes);
    w.captureWithOkay();

    EXPECT_EQ(w.presenter.texts().last(),
              S("\r\n\r\n\r\nError, Unable To Add Addrress.\r\n(cmnd1acquire)"));
    EXPECT_EQ(test::fileBytes(links), before);
    EXPECT_EQ(w.form->listView()->rows().size(), 1u);
    EXPECT_EQ(w.state.NavBusy, 0);
}

} // namespace

// The add-page window and a message window open wholly on the main window's screen, also
// when the main window hangs off the screen's bottom right.
TEST(Form11Capture, TheAddPageAndMessageWindowsOpenWhollyOnTheScreen) {
    CaptureWindow w;
    const QRect area = w.form->screen()->availableGeometry();
    w.form->move(area.bottomRight() - QPoint(120, 90));
    QRect addPage;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        FrmAddPage* page = w.form->addPageWindow();
        if (!page || !page->isVisible() || w.state.AddPageResult != 0)
            return;
        addPage = page->frameGeometry();
        page->findChild<QPushButton*>(S("Command2"))->click(); // Cancel
    });
    user.start(10);
    w.presenter.answerNext(kMsgYes);
    w.command7()->click();
    user.stop();
    ASSERT_FALSE(addPage.isEmpty());
    EXPECT_TRUE(area.contains(addPage))
        << addPage.x() << "," << addPage.y() << " " << addPage.width() << "x" << addPage.height()
        << " in " << area.width() << "x" << area.height();

    // A message window of the program's own presenter.
    WidgetMessagePresenter real;
    QRect message;
    QTimer::singleShot(50, [&] {
        if (QWidget* m = QApplication::activeModalWidget()) {
            message = m->frameGeometry();
            m->close();
        }
    });
    real.showMessageWindow(1, S("\r\n\r\nA message"));
    ASSERT_FALSE(message.isEmpty());
    EXPECT_TRUE(area.contains(message)) << message.x() << "," << message.y();
}

// With room beside the main window the add-page window covers nothing of it (the user fills
// the page in the browser view meanwhile): to its right, else to its left; without room on
// either side it is still wholly on the screen.
TEST(Form11Capture, TheAddPageWindowOpensBesideTheMainWindowOrThePickedBrowserWindow) {
    QWidget main;
    main.show();
    const QRect area = main.screen()->availableGeometry();
    struct Case {
        const char* what;
        QRect main;
        bool room;
    };
    for (const Case& c :
         {Case{"at the left edge", QRect(area.left() + 10, area.top() + 40, 200, 300), true},
          Case{"at the right edge", QRect(area.right() - 210, area.top() + 40, 200, 300), true},
          Case{"filling the screen", area.adjusted(20, 20, -20, -20), false}}) {
        SCOPED_TRACE(c.what);
        main.setGeometry(c.main);
        QApplication::processEvents();
        QWidget page(&main, Qt::Window);
        page.resize(300, 200);
        placeBesideAnchor(&page, &main);
        const QRect placed(page.pos(), page.size());
        EXPECT_TRUE(area.contains(placed));
        if (c.room) {
            EXPECT_FALSE(placed.intersects(main.frameGeometry()))
                << placed.x() << " beside " << main.frameGeometry().x();
        }
        // The same beside another program's window (the desktop browser window picked).
        page.move(area.center());
        placeBesideFrame(&page, c.main, &main);
        const QRect besideFrame(page.pos(), page.size());
        EXPECT_TRUE(area.contains(besideFrame));
        EXPECT_EQ(besideFrame.top(), c.main.top());
        if (c.room) {
            EXPECT_FALSE(besideFrame.intersects(c.main))
                << besideFrame.x() << " beside " << c.main.x();
        }
    }
}

// The first change to the browser view leaves the main window where it is, its size too.
TEST(Form11Capture, TheMainWindowStaysPutWhenTheBrowserViewFirstShows) {
    CaptureWindow w;
    QApplication::processEvents();
    const QRect before = w.form->geometry();
    w.form->Label1_Click();
    QApplication::processEvents();
    EXPECT_EQ(w.form->listShown(), 0);
    EXPECT_EQ(w.form->geometry(), before);
}

namespace {

// A restore of a set under another password while the add-page window waits: the window locks,
// an Okay pressed while it is locked is held (nothing written under the empty key), and after
// the unlock with the restored set's password the set is written under that one.
TEST(Form11Capture, ACaptureWaitingDuringARestoreUnderAnotherPasswordWritesUnderTheNewOne) {
    CaptureWindow w;
    const QString other = S("Backup Pass");
    const QString backup = w.tmp.filePath(S("backup"));
    {
        CryptSession session(w.state.crypt);
        ASSERT_TRUE(makeOwnerDir(joinPath(backup, kDataRootName)).ok());
        ASSERT_TRUE(PasswordRecord::make(w.state.crypt, other, kDefaultCheckValue)
                        .writeFile(joinPath(backup, kPasswordFileName))
                        .ok());
        LinksRecord r;
        r.title = S("Back 1");
        r.url = S("https://backup.example/");
        ASSERT_TRUE(appendRecord(joinPath(backup, kDataRootName), r, w.state.crypt, other).ok());
    }
    w.state.settings.BackupDir = backup;
    const QString links = linksFilePath(w.state.paths.dataRoot);

    int phase = 0;
    QByteArray whileLocked;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        FrmAddPage* page = w.form->addPageWindow();
        if (!page || w.state.AddPageResult != 0)
            return;
        QPushButton* okay = page->findChild<QPushButton*>(S("Command1"));
        if (phase == 0) {
            phase = 1;                        // the restore runs the event loop: this runs once
            w.presenter.answerNext(kMsgYes);  // the restore question
            w.presenter.answerNext(kMsgOkay); // its password is asked for
            w.form->mainMenu()->findChild<QAction*>(S("mnu2BURestore"))->trigger();
            EXPECT_FALSE(w.state.unlocked);
            whileLocked = test::fileBytes(links);
            okay->click();
        } else if (phase == 1) {
            phase = 2; // held: unlock with the restored set's password, then Okay again
            EXPECT_EQ(test::fileBytes(links), whileLocked);
            w.child<QLineEdit>("Text4")->setText(other);
            w.child<QPushButton>("Command3")->click();
            EXPECT_TRUE(w.state.unlocked);
            w.presenter.answerNext(kMsgYes); // add this set
            okay->click();
        }
    });
    user.start(10);
    w.command7()->click();

    EXPECT_EQ(phase, 2);
    const LoadResult file = loadFolderList(w.state.paths.dataRoot, w.state.crypt, other, false);
    ASSERT_EQ(file.rows.size(), 2u);
    EXPECT_EQ(file.rows[0].text, S("Back 1"));
    EXPECT_EQ(file.rows[1].text, S("(edit on list)"));
    CryptSession session(w.state.crypt);
    EXPECT_EQ(w.state.crypt.DecryptStr(*file.rows[1].passwordCipher(), other), S("pa55"));
    EXPECT_EQ(w.presenter.texts().last(), S("\r\n\r\n\r\n-Set Added Okay-"));
}

} // namespace
