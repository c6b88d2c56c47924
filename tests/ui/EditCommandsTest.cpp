// The list and folder menus' editing commands over a real store: which paste entries are
// enabled, the questions asked, the messages shown and what the files hold afterwards.

#include "LogonListFixture.h"

#include "platform/SecretClipboard.h"
#include "store/FolderStaging.h"
#include "store/MovedSets.h"
#include "ui/main/FolderTreeView.h"
#include "ui/main/Form11Edit.h"
#include "ui/main/LogonListView.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QTest>

using namespace vqx;
using vqx::test::SetFields;

namespace {

// Fixture over a real store with folders A and B, each holding three sets titled by folder and
// number (A1 to A3, B1 to B3). The tree and list are wired together as in the window, so choosing
// a folder in the tree loads it into the list, and EditCommands works on both.
class EditCommandsTest : public vqx::test::StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        // For each folder the loop adds three sets; for example, name "B" and i = 2 give the title
        // "B2" with password "p2". All six share the URL and user "u", so titles are what tell
        // them apart.
        for (const char* name : {"A", "B"})
            for (int i = 1; i <= 3; ++i)
                addSet(folder(QString::fromLatin1(name)),
                       SetFields(QStringLiteral("%1%2").arg(QLatin1String(name)).arg(i),
                                 QStringLiteral("https://e.example/"), QStringLiteral("u"),
                                 QStringLiteral("p%1").arg(i)));
        tree = std::make_unique<FolderTreeView>(state);
        list = std::make_unique<LogonListView>(state, clip);
        // Choosing a folder in the tree reaches the list only through this connection; choose()
        // and the keyboard test depend on it.
        QObject::connect(tree.get(), &FolderTreeView::folderChosen, list.get(),
                         &LogonListView::loadFolder);
        edit = std::make_unique<EditCommands>(state, list.get(), tree.get(), nullptr);
        // Built after the sets are added, so the tree already has nodes for A and B when the tests
        // look them up.
        tree->rebuild();
    }
    // EditCommands goes first because it was handed raw pointers to the list and tree, which must
    // outlive it.
    void TearDown() override {
        edit.reset();
        list.reset();
        tree.reset();
    }
    // Turns a folder name relative to the data root into an absolute path; "B/A" becomes dataRoot
    // joined with "B/A".
    QString path(const QString& rel) const { return joinPath(state.paths.dataRoot, rel); }
    // Chooses a folder as the keyboard would: the tree's current node changes.
    void choose(const QString& rel) {
        // An empty name stands for the data root itself, which has a node of its own and is used
        // as is rather than joined.
        QTreeWidgetItem* node = tree->nodeFor(rel.isEmpty() ? state.paths.dataRoot : path(rel));
        ASSERT_NE(node, nullptr);
        tree->setCurrentItem(node);
        // Checks that the new current node was passed on through folderChosen, so the list now
        // shows that node's folder.
        ASSERT_EQ(list->folderDir(), FolderTreeView::keyOf(node));
    }
    // Reads the folder's links file again from disk, apart from what the list shows. This shows
    // what a command actually wrote.
    QStringList titlesOnDisk(const QString& rel) {
        QStringList out;
        for (const ListRow& r :
             loadFolderList(path(rel), state.crypt, state.windowPassword, false).rows)
            out << r.text;
        return out;
    }
    QStringList titlesShown() const {
        QStringList out;
        for (const ListRow& r : list->rows())
            out << r.text;
        return out;
    }
    // "*" for an enabled entry, "-" for a disabled one: list paste, folder paste.
    QString pasteEntries() const {
        // The result has two characters. "-*", seen after a folder copy, means the list paste is
        // disabled and the folder paste is enabled.
        const auto mark = [](const QAction* a) { return a->isEnabled() ? '*' : '-'; };
        return QString() + mark(list->menuAction(QStringLiteral("mnu1PasteBefore"))) +
               mark(tree->menuAction(QStringLiteral("mnu4PasteInDir")));
    }
    // Returns an empty string when nothing was shown, so a test can compare against it without
    // calling back() on an empty list.
    QString lastMessage() const {
        return presenter.shown.empty() ? QString() : presenter.shown.back().text;
    }

    // Passed to the list view at construction, so it must be declared before the view and outlive
    // it.
    SecretClipboard clip;
    // Held by pointer so that set-up can wire the objects in order and tear-down can destroy them
    // in a set order.
    std::unique_ptr<FolderTreeView> tree;
    std::unique_ptr<LogonListView> list;
    std::unique_ptr<EditCommands> edit;
};

// With nothing copied, both paste entries start disabled. The copy, move, delete and reorder
// entries are enabled whatever the buffers hold.
TEST_F(EditCommandsTest, PasteEntriesFollowTheCopyState) {
    EXPECT_EQ(pasteEntries(), "--");
    for (const char* name : {"mnu1CopyCopyIN", "mnu1CopyMoveIN", "mnu1DelURLFromList", "mnu1MoveUp",
                             "mnu1Movedown", "mnu1ToTop", "mnu1ToBot"})
        EXPECT_TRUE(list->menuAction(QString::fromLatin1(name))->isEnabled()) << name;
    for (const char* name : {"mnu4DirCopyCopy", "mnu4DirCopyMove"})
        EXPECT_TRUE(tree->menuAction(QString::fromLatin1(name))->isEnabled()) << name;
    choose("A");
    list->selectRows({});
    edit->mnu1CopyCopyIN_Click(); // nothing selected
    EXPECT_EQ(pasteEntries(), "--");
    EXPECT_EQ(lastMessage(), "\r\n\r\n\r\nAction Cancelled\r\nNo Sets Were Selected.");

    list->selectRows({0});
    edit->mnu1CopyCopyIN_Click();
    EXPECT_EQ(pasteEntries(), "**");
    // Copying a folder empties the set buffer, so only the folder paste stays enabled.
    edit->mnu4DirCopyCopy_Click(); // the folder copy replaces the set buffer
    EXPECT_EQ(pasteEntries(), "-*");
    // A list paste with only a folder in the buffer is refused with a message, and A's file is
    // left as it was.
    edit->mnu1PasteBefore_Click();
    EXPECT_EQ(lastMessage(), "\r\n\r\nYou Have A Directory Copied, And\r\nDirectories Can Not Be "
                             "Pasted To Lists,\r\nOnly To Another Directory.");
    EXPECT_EQ(titlesOnDisk("A"), QStringList({"A1", "A2", "A3"}));

    choose("B");
    // Pasting the folder into B makes B/A with A's three sets and empties both buffers. The second
    // paste attempts below then find nothing to paste.
    edit->mnu4PasteInDir_Click();
    EXPECT_EQ(pasteEntries(), "--");
    EXPECT_TRUE(QFileInfo(path("B/A")).isDir());
    EXPECT_EQ(titlesOnDisk("B/A"), QStringList({"A1", "A2", "A3"}));
    EXPECT_EQ(list->folderDir(), path("B/A")); // the rebuilt tree shows the pasted folder

    edit->mnu4PasteInDir_Click();
    EXPECT_EQ(lastMessage(), "\r\n\r\n\r\nNo Directory Or List Sets Copied,\r\nSo Can Not Paste.");
    edit->mnu1PasteBefore_Click();
    EXPECT_EQ(lastMessage(), "\r\n\r\n\r\nNo List Sets Copied, So Can Not Paste");
}

TEST_F(EditCommandsTest, SetsMovedBetweenFoldersThroughBothMenus) {
    choose("A");
    list->selectRows({0, 2});
    // Rows 0 and 2 (A1, A3) leave A's file at once and wait in the moved-sets store on disk until
    // pasted.
    edit->mnu1CopyMoveIN_Click();
    EXPECT_EQ(titlesShown(), QStringList({"A2"}));
    EXPECT_EQ(titlesOnDisk("A"), QStringList({"A2"}));
    EXPECT_TRUE(hasMovedSets(state.paths)); // kept on disk until pasted
    EXPECT_EQ(pasteEntries(), "**");

    choose("B");
    list->selectRows({1});
    // Pasting before row 1 (B2) inserts the moved sets in their original order, giving B1, A1, A3,
    // B2, B3, and clears the moved-sets store.
    edit->mnu1PasteBefore_Click();
    EXPECT_EQ(titlesShown(), QStringList({"B1", "A1", "A3", "B2", "B3"}));
    EXPECT_EQ(titlesOnDisk("B"), QStringList({"B1", "A1", "A3", "B2", "B3"}));
    EXPECT_FALSE(hasMovedSets(state.paths));
    EXPECT_EQ(pasteEntries(), "--");

    // The folder menu's paste appends to the selected folder's list.
    list->selectRows({0});
    edit->mnu1CopyCopyIN_Click();
    choose("A");
    // Unlike the list paste, the folder menu's paste adds the copied B1 after A's last set.
    edit->mnu4PasteInDir_Click();
    EXPECT_EQ(titlesOnDisk("A"), QStringList({"A2", "B1"}));
    EXPECT_TRUE(presenter.shown.empty());
}

TEST_F(EditCommandsTest, AnUnpastedMoveGoesBackBeforeTheNextCopy) {
    choose("A");
    list->selectRows({1});
    edit->mnu1CopyMoveIN_Click();
    choose("B");
    list->selectRows({2});
    edit->mnu1CopyCopyIN_Click();
    // Starting a new copy first returns the unpasted A2 to its folder. It goes at the end, after
    // A1 and A3, not back to its old place.
    EXPECT_EQ(titlesOnDisk("A"), QStringList({"A1", "A3", "A2"}));
    EXPECT_FALSE(hasMovedSets(state.paths));
    ASSERT_EQ(edit->copyState().sets().size(), 1u);
    EXPECT_EQ(edit->copyState().sets()[0].title, QStringLiteral("B3"));

    // Also a folder: copying sets empties the folder buffer, the folder goes back first.
    choose("B");
    // A folder move takes B off the disk and out of the tree at once, and the list falls back to
    // the parent, the data root.
    edit->mnu4DirCopyMove_Click();
    EXPECT_FALSE(QFileInfo::exists(path("B")));
    EXPECT_EQ(tree->nodeFor(path("B")), nullptr);
    EXPECT_EQ(list->folderDir(), state.paths.dataRoot); // its parent is shown
    choose("A");
    list->selectRows({0});
    edit->mnu1CopyCopyIN_Click();
    // Copying sets while a folder move is pending puts the whole folder B back before the new copy
    // is taken.
    EXPECT_EQ(titlesOnDisk("B"), QStringList({"B1", "B2", "B3"}));
    EXPECT_FALSE(hasMovedFolder(state.paths));
    EXPECT_EQ(list->folderDir(), path("A"));
    EXPECT_EQ(edit->copyState().sets()[0].title, QStringLiteral("A1"));
}

TEST_F(EditCommandsTest, TheListFollowsTheTreesKeyboardNavigation) {
    tree->show();
    tree->setFocus();
    EXPECT_EQ(list->folderDir(), state.paths.dataRoot);
    for (const char* expected : {"A", "B"}) {
        // From the root, each Down key press moves the current node to the next folder, A and then
        // B, and the list loads it.
        QTest::keyClick(tree.get(), Qt::Key_Down);
        EXPECT_EQ(list->folderDir(), path(QString::fromLatin1(expected)));
    }
    EXPECT_EQ(titlesShown(), QStringList({"B1", "B2", "B3"}));
    // A move there writes B, the folder shown.
    list->selectRows({2});
    // The move rewrites only the folder that was reached by keyboard, B, and leaves A unchanged.
    edit->mnu1Move(RowMove::Top);
    EXPECT_EQ(titlesOnDisk("B"), QStringList({"B3", "B1", "B2"}));
    EXPECT_EQ(titlesOnDisk("A"), QStringList({"A1", "A2", "A3"}));
}

TEST_F(EditCommandsTest, DamagedLoadIsAskedAboutAndNoLeavesTheFile) {
    QFile f(linksFilePath(path("A")));
    ASSERT_TRUE(f.open(QIODevice::Append));
    // 100 stray bytes make the file length not a whole number of records, so loading it is flagged
    // as damaged.
    f.write(QByteArray(100, 'z')); // a partial record trails the file
    f.close();
    const QByteArray before = bytesOf(linksFilePath(path("A")));
    choose("A");
    ASSERT_TRUE(list->damagedLoad());
    presenter.shown.clear();

    struct Step {
        const char* name;
        std::function<void()> command;
    };
    const Step steps[] = {
        {"move", [&] { edit->mnu1Move(RowMove::Bottom); }},
        {"delete",
         [&] {
             // This Yes is used up by the delete question, so the damaged-load question that
             // follows gets the default No.
             presenter.answerNext(kMsgYes); // the delete question
             edit->mnu1DelURLFromList_Click();
         }},
        {"move sets", [&] { edit->mnu1CopyMoveIN_Click(); }},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        presenter.shown.clear();
        list->selectRows({0});
        s.command(); // the question is answered No
        // Each command shows the same message style and a damaged-load warning, and the file keeps
        // its exact bytes.
        EXPECT_EQ(presenter.shown.back().style, 4);
        EXPECT_TRUE(presenter.shown.back().text.contains("Did Not Load Cleanly"));
        EXPECT_EQ(bytesOf(linksFilePath(path("A"))), before);
    }
    EXPECT_FALSE(hasMovedSets(state.paths));

    // Answering Yes lets the move write the list again, dropping the partial trailing record and
    // leaving exactly three whole records.
    presenter.answerNext(kMsgYes);
    list->selectRows({0});
    edit->mnu1Move(RowMove::Bottom);
    EXPECT_EQ(titlesOnDisk("A"), QStringList({"A2", "A3", "A1"}));
    EXPECT_EQ(bytesOf(linksFilePath(path("A"))).size(), 3 * LinksRecord::kSize);
    EXPECT_FALSE(list->damagedLoad()); // the file is whole again: no more questions
    presenter.shown.clear();
    edit->mnu1Move(RowMove::Top);
    EXPECT_TRUE(presenter.shown.empty());
}

TEST_F(EditCommandsTest, FailedSaveSaysSoAndKeepsTheFile) {
    choose("A");
    const QByteArray before = bytesOf(linksFilePath(path("A")));
    std::vector<ListRow> rows = list->rows();
    // A malformed key on row 2 makes the whole save fail, so the earlier bytes stay on disk.
    rows[2].key = QStringLiteral("KP"); // malformed
    list->replaceRows(rows);
    list->selectRows({0});
    edit->mnu1Move(RowMove::Down);
    EXPECT_EQ(lastMessage(), "\r\n\r\n\r\n   Error, Unable To Save Change\r\n(SavLv).\r\n");
    EXPECT_EQ(bytesOf(linksFilePath(path("A"))), before);
}

TEST_F(EditCommandsTest, FailedPasteOfMovedSetsPutsThemBack) {
    choose("A");
    list->selectRows({0});
    edit->mnu1CopyMoveIN_Click();
    choose("B");
    std::vector<ListRow> rows = list->rows();
    // The paste fails on B's row. The moved A1 returns to the end of A, and both buffers are
    // emptied.
    rows[0].key = QStringLiteral("KP"); // no key number can be had: the paste fails
    list->replaceRows(rows);
    edit->mnu1PasteBefore_Click();
    EXPECT_EQ(lastMessage(), "\r\n\r\n\r\nError, Unable To Paste Set(s)");
    EXPECT_EQ(pasteEntries(), "--");
    EXPECT_EQ(titlesOnDisk("B"), QStringList({"B1", "B2", "B3"}));
    EXPECT_EQ(titlesOnDisk("A"), QStringList({"A2", "A3", "A1"}));
    EXPECT_FALSE(hasMovedSets(state.paths));
}

TEST_F(EditCommandsTest, FolderMovedAndPastedUnderAnotherRebuildsTheTree) {
    choose("A");
    // The moved folder drops out of the tree at once, and only the folder paste is enabled.
    edit->mnu4DirCopyMove_Click();
    EXPECT_EQ(tree->nodeFor(path("A")), nullptr);
    EXPECT_EQ(pasteEntries(), "-*");
    choose("B");
    edit->mnu4PasteInDir_Click();
    EXPECT_EQ(titlesOnDisk("B/A"), QStringList({"A1", "A2", "A3"}));
    EXPECT_FALSE(QFileInfo::exists(path("A")));
    EXPECT_FALSE(hasMovedFolder(state.paths));
    EXPECT_EQ(pasteEntries(), "--");
    // Rebuilt on the pasted folder, with its parent's branch open.
    EXPECT_EQ(tree->selectedFolder(), path("B/A"));
    // After pasting, the tree is rebuilt with B/A selected, B expanded and the list showing B/A,
    // without any message.
    EXPECT_TRUE(tree->nodeFor(path("B"))->isExpanded());
    EXPECT_EQ(list->folderDir(), path("B/A"));
    EXPECT_TRUE(presenter.shown.empty());
}

TEST_F(EditCommandsTest, FolderMoveRefusesTheRootAndDeleteAsks) {
    choose("");
    // Moving the data root is refused with a message, and nothing is put in a buffer.
    edit->mnu4DirCopyMove_Click();
    EXPECT_EQ(lastMessage(), "\r\n\r\nMoving The Vellumark Root Data Directory,\r\n-Vellumark "
                             "QX- Is Not Allowed\r\n(kind-of like your hard-drive's  c:\\  root "
                             "dir)");
    EXPECT_EQ(pasteEntries(), "--");

    choose("A");
    list->selectRows({0, 1});
    // Answering No leaves all three sets. Answering Yes deletes rows 0 and 1 both on disk and in
    // the list, so only A3 is left.
    presenter.answerNext(kMsgNo);
    edit->mnu1DelURLFromList_Click();
    EXPECT_EQ(lastMessage(), "\r\n\r\n\r\nDo You Want To Delete The Selected \r\nSet(s) From The "
                             "List?");
    EXPECT_EQ(titlesOnDisk("A"), QStringList({"A1", "A2", "A3"}));
    presenter.answerNext(kMsgYes);
    edit->mnu1DelURLFromList_Click();
    EXPECT_EQ(titlesOnDisk("A"), QStringList({"A3"}));
    EXPECT_EQ(titlesShown(), QStringList({"A3"}));
}

} // namespace
