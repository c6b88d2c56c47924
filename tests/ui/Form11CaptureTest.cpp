// Capturing a new logon page from the main window over a fake internal browser: the add button
// and its label, the add-page window, the new row selected, and a write that fails on a full
// disk leaving the list and the file as they were.

#include "app/AppState.h"
#include "app/FileIo.h"
#include "app/PasswordRecord.h"
#include "store/FolderList.h"
#include "support/FakeLocalBrowser.h"
#include "support/ScriptedPresenter.h"
#include "ui/dialogs/FrmAddPage.h"
#include "ui/main/Form11.h"
#include "unit/StoreFixtures.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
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

const QString kWindowPassword = S("Secret 1");
const QString kSite = S("https://bank.example/login");

// An unlocked main window over a store with one set; the fake browser shows a filled-in logon
// page. With `smallDisk` the data root is a small file system that a test can fill.
struct CaptureWindow {
    QTemporaryDir tmp;
    test::ScriptedPresenter presenter;
    AppState state;
    std::optional<test::SmallFileSystem> disk;
    test::FakeLocalBrowser browser;
    std::unique_ptr<Form11> form;
    QStringList labelSeen;

    explicit CaptureWindow(bool smallDisk = false) {
        state.paths = AppPaths::forAppData(tmp.path(), tmp.filePath(S("data")));
        EXPECT_TRUE(makeOwnerDir(state.paths.dataRoot).ok());
        if (smallDisk)
            disk.emplace(state.paths.dataRoot, 64 * 1024);
        state.messages.setPresenter(&presenter);
        state.settings.StartState = 2;
        state.settings.MsgFlags = defaultMsgFlags();
        state.settings.LocalBrowser = 1;
        CryptSession session(state.crypt);
        EXPECT_TRUE(PasswordRecord::make(state.crypt, kWindowPassword, kDefaultCheckValue)
                        .writeFile(state.paths.passwordFile)
                        .ok());
        LinksRecord set;
        set.title = S("Old");
        set.url = S("https://old.example/");
        EXPECT_TRUE(appendRecord(state.paths.dataRoot, set, state.crypt, kWindowPassword).ok());

        browser.page.pageUrl = kSite;
        browser.page.add(S("text"), S("login"), S("u"), S("alice"));
        browser.page.add(S("password"), S("pw"), S("p"), S("pa55"));
        form = std::make_unique<Form11>(state);
        form->setLocalBrowser(&browser);
        form->navController().setWaitStep(10);
        form->capture().setWaitStep(10);
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        form->Form_Activate();
        auto* box = form->findChild<QLineEdit*>(S("Text4"));
        QTest::keyClicks(box, kWindowPassword);
        QTest::keyClick(box, Qt::Key_Return);
        EXPECT_TRUE(state.unlocked);
    }
    ~CaptureWindow() {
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
        loadFolderList(w.state.paths.dataRoot, w.state.crypt, kWindowPassword, false);
    ASSERT_EQ(file.rows.size(), 2u);
    EXPECT_EQ(file.rows[1].key, rows[1].key);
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
