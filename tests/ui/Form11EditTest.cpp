// The editing commands in the real main window: the list menu's entries act on the folder the
// list shows.

#include "ui/main/Form11.h"

#include "app/AppState.h"
#include "base/Module1.h"
#include "base/PasswordRecord.h"
#include "fs/FileIo.h"
#include "store/FolderList.h"
#include "support/ScriptedPresenter.h"

#include <QAction>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace vqx;

namespace {

// The one password used three ways: it makes the password record, it encrypts each set appended to
// Shops, and it is typed into the unlock box. All three must agree for the unlock and the later
// reloads to succeed.
const QString kPassword = QStringLiteral("Secret 1");

TEST(Form11Edit, ListMenuEntriesRewriteTheShownFolder) {
    QTemporaryDir tmp;
    test::ScriptedPresenter presenter;
    AppState state;
    state.paths = AppPaths::forAppData(tmp.path(), tmp.filePath(QStringLiteral("data")));
    ASSERT_TRUE(makeOwnerDir(state.paths.dataRoot).ok());
    state.messages.setPresenter(&presenter);
    state.settings.StartState = 2;
    state.settings.MsgFlags = defaultMsgFlags();
    {
        // The record is made inside a crypt session that ends at the closing brace, before the
        // window is built.
        CryptSession session(state.crypt);
        ASSERT_TRUE(PasswordRecord::make(state.crypt, kPassword, kDefaultCheckValue)
                        .writeFile(state.paths.passwordFile)
                        .ok());
    }
    const QString shops = state.paths.dataRoot + QStringLiteral("/Shops");
    ASSERT_TRUE(makeOwnerDir(shops).ok());
    // The sets are appended in the order One, Two, Three, so list rows 0 to 2 follow that order
    // and row 2 is "Three".
    for (const char* title : {"One", "Two", "Three"}) {
        LinksRecord set;
        set.title = QString::fromLatin1(title);
        ASSERT_TRUE(appendRecord(shops, set, state.crypt, kPassword).ok());
    }

    Form11 form(state);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.Form_Activate();
    auto* box = form.findChild<QLineEdit*>(QStringLiteral("Text4"));
    ASSERT_NE(box, nullptr);
    QTest::keyClicks(box, kPassword);
    QTest::keyClick(box, Qt::Key_Return);
    ASSERT_TRUE(state.unlocked);

    FolderTreeView* tree = form.treeView();
    tree->setCurrentItem(tree->nodeFor(shops));
    ASSERT_EQ(form.listView()->folderDir(), shops);
    // Moving row 2 to the top is checked by reloading the Shops file from disk, not the view, so
    // it proves the shown folder's file was rewritten.
    form.listView()->selectRows({2});
    QAction* toTop = form.listView()->menuAction(QStringLiteral("mnu1ToTop"));
    ASSERT_TRUE(toTop->isEnabled());
    toTop->trigger();
    QStringList titles;
    for (const ListRow& r : loadFolderList(shops, state.crypt, kPassword, false).rows)
        titles << r.text;
    EXPECT_EQ(titles, QStringList({"Three", "One", "Two"}));

    QAction* paste = form.listView()->menuAction(QStringLiteral("mnu1PasteBefore"));
    // Paste-before stays disabled until something is copied. After one copy from the list, the
    // tree's paste-in-folder entry enables too.
    EXPECT_FALSE(paste->isEnabled());
    form.listView()->menuAction(QStringLiteral("mnu1CopyCopyIN"))->trigger();
    EXPECT_TRUE(paste->isEnabled());
    EXPECT_TRUE(tree->menuAction(QStringLiteral("mnu4PasteInDir"))->isEnabled());
    // None of these steps may show a message through the presenter.
    EXPECT_TRUE(presenter.shown.empty());
    form.close();
}

} // namespace
