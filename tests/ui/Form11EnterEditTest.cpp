// The Enter/Edit window in the real main window: opened from the main menu and from the list
// menu with the current set loaded, and kept on the folder the list shows.

#include "ui/main/Form11.h"

#include "app/AppState.h"
#include "base/Module1.h"
#include "base/PasswordRecord.h"
#include "fs/FileIo.h"
#include "platform/Twips.h"
#include "store/FolderList.h"
#include "support/MainWindowFixture.h"
#include "support/ScriptedPresenter.h"
#include "ui/dialogs/FrmEnterEdit.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace vqx;

namespace {

QString text(FrmEnterEdit* w, const char* name) {
    return w->findChild<QLineEdit*>(QString::fromLatin1(name))->text();
}

TEST(Form11EnterEdit, OpensFromTheMenusAndFollowsTheFolder) {
    test::MainWindowFixture f;
    AppState& state = f.state;
    test::ScriptedPresenter& presenter = f.presenter;
    const QString shops = state.paths.dataRoot + QStringLiteral("/Shops");
    const QString banks = state.paths.dataRoot + QStringLiteral("/Banks");
    for (const auto& [folder, titles] :
         {std::pair{QStringLiteral("Shops"), QStringList{"Shop 1", "Shop 2"}},
          std::pair{QStringLiteral("Banks"), QStringList{"Bank 1"}}}) {
        for (const QString& title : titles) {
            LinksRecord set;
            set.title = title;
            set.username = title + QStringLiteral(" user");
            set.url = QStringLiteral("https://example.test/") + title.left(4);
            set.method = kManualEnter;
            CryptSession session(state.crypt);
            set.passwordCipher =
                state.crypt.EncryptStr(title + QStringLiteral(" pw"), test::kShellPassword);
            f.addRecord(folder, set);
        }
    }

    Form11& form = f.open();
    f.unlock();
    FolderTreeView* tree = form.treeView();
    tree->setCurrentItem(tree->nodeFor(shops));
    ASSERT_EQ(form.listView()->folderDir(), shops);

    // The main menu's entry opens the window on the list's folder.
    QAction* enterItems = form.mainMenu()->findChild<QAction*>(QStringLiteral("mnu2EnterItems"));
    ASSERT_NE(enterItems, nullptr);
    ASSERT_TRUE(enterItems->isEnabled());
    enterItems->trigger();
    QPointer<FrmEnterEdit> window = form.enterEditWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Vellumark QX - Enter-Edit Items"));
    EXPECT_EQ(window->targetFolder(), shops);
    enterItems->trigger(); // open already: the same window comes to the front
    EXPECT_EQ(form.enterEditWindow(), window);

    // The list menu's load fills the boxes from the current set.
    form.listView()->selectRows({1});
    QAction* load = form.listView()->menuAction(QStringLiteral("mnu1LoadTextBoxes"));
    ASSERT_TRUE(load->isEnabled());
    load->trigger();
    EXPECT_EQ(text(window, "Text1"), QStringLiteral("Shop 2"));
    EXPECT_EQ(text(window, "Text2"), QStringLiteral("Shop 2 user"));
    EXPECT_EQ(text(window, "Text3"), QStringLiteral("Shop 2 pw"));
    EXPECT_EQ(text(window, "Text4"), QStringLiteral("https://example.test/Shop"));
    EXPECT_EQ(text(window, "Text5"), QStringLiteral("Shop 2"));
    EXPECT_EQ(window->selectedMethod(), kManualEnter);

    // Another folder chosen in the tree: the window follows, and replace writes there.
    tree->setCurrentItem(tree->nodeFor(banks));
    ASSERT_EQ(form.listView()->folderDir(), banks);
    EXPECT_EQ(window->targetFolder(), banks);
    EXPECT_EQ(text(window, "Text5"), QStringLiteral("Bank 1"));
    const QByteArray shopsBefore = [&] {
        QFile f(linksFilePath(shops));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    presenter.answerNext(kMsgYes);
    window->Command2_Click();
    QFile shopsFile(linksFilePath(shops));
    ASSERT_TRUE(shopsFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(shopsFile.readAll(), shopsBefore);
    const std::vector<ListRow> bankRows =
        loadFolderList(banks, state.crypt, test::kShellPassword, false).rows;
    ASSERT_EQ(bankRows.size(), 1u);
    EXPECT_EQ(bankRows[0].text, QStringLiteral("Shop 2"));

    // Closing clears the window; the list menu opens it again with the set loaded.
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(form.enterEditWindow(), nullptr);
    form.listView()->selectRows({0});
    load->trigger();
    ASSERT_NE(form.enterEditWindow(), nullptr);
    EXPECT_TRUE(form.enterEditWindow()->isVisible());
    EXPECT_EQ(text(form.enterEditWindow(), "Text1"), QStringLiteral("Shop 2"));
    EXPECT_EQ(form.enterEditWindow()->targetFolder(), banks);
    form.close();
}

// The window opens half an inch left of the main window, or at the screen's left edge when the
// main window stands there.
TEST(Form11EnterEdit, OpensOnTheScreenBesideTheMainWindow) {
    for (const int inset : {0, 200}) {
        SCOPED_TRACE(inset);
        test::MainWindowFixture f;
        Form11& form = f.open();
        f.unlock();
        const QRect area = form.screen()->availableGeometry();
        form.move(area.left() + inset, area.top());
        QCoreApplication::processEvents();
        form.mainMenu()->findChild<QAction*>(QStringLiteral("mnu2EnterItems"))->trigger();
        FrmEnterEdit* window = form.enterEditWindow();
        ASSERT_NE(window, nullptr);
        const QRect frame = form.frameGeometry();
        EXPECT_EQ(window->pos().x(), std::max(area.left(), frame.left() - twipsToPx(720, &form)));
        EXPECT_EQ(window->pos().y(), frame.top() + twipsToPx(720, &form));
    }
}

} // namespace
