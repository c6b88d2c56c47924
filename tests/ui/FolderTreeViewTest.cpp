/*
 * Tests the folder tree over a temporary store: how a rebuild and later expands fill nodes, how
 * clicks and releases choose a folder, the folder menu, new folders, renames and deletes, and that
 * a rebuild keeps open branches. Each test creates directories with folder(), builds a
 * FolderTreeView on the fixture's shared state, and checks both the tree and the disk. The
 * fixture's presenter records every message box, so tests read its texts and styles and queue its
 * answers with answerNext before the call that asks. Tree nodes map to folders through keyOf and
 * nodeFor, which take absolute paths under the data root.
 */
#include "LogonListFixture.h"

#include "ui/main/FolderTreeView.h"

#include <QAction>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

using namespace vqx;

namespace {

// The fixed opening of every refused-rename message; each case in the refusal test appends "\r\n"
// and its own reason to it.
const QString kRenameFailure = QStringLiteral("\r\n\r\nAn Error Occurred\r\nUnable To Rename "
                                              "Directory\r\n\r\nNote: names must conform to "
                                              "windows \r\ndirectory naming rules");

// Adds path helpers over StoreFixture. path() anchors a relative name at the store's data root, so
// the expected keys and disk checks use the same absolute form as the tree.
class FolderTreeTest : public vqx::test::StoreFixture {
protected:
    QString path(const QString& rel) const { return joinPath(state.paths.dataRoot, rel); }
    bool isDir(const QString& rel) const { return QFileInfo(path(rel)).isDir(); }
    // Reads column 0 of the direct children in tree order, so comparing against a list also checks
    // the sibling order.
    static QStringList childTexts(const QTreeWidgetItem* node) {
        QStringList out;
        for (int i = 0; i < node->childCount(); ++i)
            out << node->child(i)->text(0);
        return out;
    }
    // Commits a new name through the tree's own label editor.
    void editLabel(FolderTreeView& tree, QTreeWidgetItem* node, const QString& text) {
        // Selecting the node first emits folderChosen for it, which the rename test counts as the
        // first choice.
        tree.setCurrentItem(node);
        tree.editItem(node, 0);
        auto* editor = tree.viewport()->findChild<QLineEdit*>();
        // An ASSERT inside this void helper leaves only the helper; the calling test keeps running
        // and must check the outcome itself.
        ASSERT_NE(editor, nullptr);
        editor->setText(text);
        QTest::keyClick(editor, Qt::Key_Return);
        // The delegate commits on a queued call, and the rename is queued after that.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        // Runs the deferred deletes so the closed editor is destroyed and a later findChild on the
        // viewport cannot return it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

// Four paths give three top-level folders. After a rebuild the tree holds the root's children and
// grandchildren but nothing deeper. Asia sorts before Europe even though Europe was created first.
TEST_F(FolderTreeTest, RebuildFillsOneLevelAheadAndExpandAddsTheNextOnce) {
    for (const char* rel : {"Banks/Europe/Spain", "Banks/Asia", "Mail", "Work/Projects/Old"})
        folder(QString::fromLatin1(rel));
    FolderTreeView tree(state);
    QSignalSpy chosen(&tree, &FolderTreeView::folderChosen);
    tree.rebuild();

    // The rebuild selects the root, whose key is the data root, and announces it once through
    // folderChosen.
    ASSERT_EQ(tree.topLevelItemCount(), 1);
    QTreeWidgetItem* root = tree.topLevelItem(0);
    EXPECT_EQ(root->text(0), QStringLiteral("Vellumark QX"));
    EXPECT_EQ(FolderTreeView::keyOf(root), state.paths.dataRoot);
    EXPECT_EQ(tree.currentItem(), root);
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.at(0).at(0).toString(), state.paths.dataRoot);

    EXPECT_EQ(childTexts(root), (QStringList{"Banks", "Mail", "Work"}));
    QTreeWidgetItem* banks = root->child(0);
    EXPECT_EQ(FolderTreeView::keyOf(banks), path("Banks"));
    EXPECT_EQ(childTexts(banks), (QStringList{"Asia", "Europe"}));
    EXPECT_EQ(banks->child(1)->childCount(), 0); // Spain waits until Banks is opened
    EXPECT_EQ(childTexts(root->child(2)), QStringList{"Projects"});

    // The second pass shows that expanding again does not duplicate children: Europe still has
    // only Spain, and Asia, which has no subfolders, still has none.
    for (int i = 0; i < 2; ++i) { // a second expand adds nothing again
        tree.collapseItem(banks);
        tree.expandItem(banks);
        EXPECT_EQ(childTexts(banks->child(1)), QStringList{"Spain"});
        EXPECT_EQ(banks->child(0)->childCount(), 0);
        EXPECT_EQ(FolderTreeView::keyOf(banks->child(1)->child(0)), path("Banks/Europe/Spain"));
    }
}

TEST_F(FolderTreeTest, ClicksAndReleasesChooseTheFolderOnce) {
    folder("Mail");
    FolderTreeView tree(state);
    // The tree is sized and shown so visualItemRect gives a real point to click on.
    tree.resize(300, 300);
    tree.show();
    tree.rebuild();
    QSignalSpy chosen(&tree, &FolderTreeView::folderChosen);
    QTreeWidgetItem* mail = tree.topLevelItem(0)->child(0);
    const QPoint at = tree.visualItemRect(mail).center();
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, at);
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.at(0).at(0).toString(), path("Mail"));

    // A right-button release reloads the selected folder and pops up the folder menu.
    QTest::mouseRelease(tree.viewport(), Qt::RightButton, {}, QPoint(250, 250));
    // The release at (250,250) falls below every item, yet it reloads the folder already selected,
    // so the second choice is Mail again.
    ASSERT_EQ(chosen.count(), 2);
    EXPECT_EQ(chosen.at(1).at(0).toString(), path("Mail"));
    EXPECT_TRUE(tree.folderMenu()->isVisible());
    tree.folderMenu()->hide();
}

TEST_F(FolderTreeTest, FolderMenuItemsInOrder) {
    FolderTreeView tree(state);
    QStringList got; // "-" separator, "*" enabled, "+" disabled (a later feature)
    for (const QAction* a : tree.folderMenu()->actions())
        got << (a->isSeparator()
                    ? QStringLiteral("-")
                    : (a->isEnabled() ? QStringLiteral("*") : QStringLiteral("+")) + a->text());
    // Separators split the menu into groups, and "&&" is Qt's escape for a literal ampersand in a
    // caption.
    EXPECT_EQ(got, (QStringList{
                       "*&New Folder",
                       "-",
                       "*&Delete Folder",
                       "-",
                       "+&Paste (dir-subdirs-files or list-set(s))",
                       "-",
                       "+&Move Dir  (in Vellumark) (dir-subdirs-files) (copy && delete source)",
                       "+&Copy Dir  (in Vellumark) (dir-subdirs-files)",
                   }));
    // The disabled Paste action can still be looked up by its object name.
    EXPECT_NE(tree.menuAction("mnu4PasteInDir"), nullptr);
}

TEST_F(FolderTreeTest, NewFolderNumbersTheNameAndIsSelectedReadyToEdit) {
    folder("Mail");
    FolderTreeView tree(state);
    tree.show();
    tree.rebuild();
    QSignalSpy chosen(&tree, &FolderTreeView::folderChosen);
    QTreeWidgetItem* root = tree.topLevelItem(0);
    // The rebuild left the root current, so this first folder goes under the root as "New Folder".
    // The second, with that name already taken, becomes "New Folder 1".
    tree.menuAction("mnu4NewFolder")->trigger();
    tree.setCurrentItem(root);
    tree.menuAction("mnu4NewFolder")->trigger();
    EXPECT_TRUE(isDir("New Folder"));
    EXPECT_TRUE(isDir("New Folder 1"));
    EXPECT_EQ(childTexts(root), (QStringList{"Mail", "New Folder", "New Folder 1"}));
    EXPECT_EQ(FolderTreeView::keyOf(root->child(2)), path("New Folder 1"));
    // The newest node becomes current and is chosen, and it opens in an edit box holding its
    // generated name.
    EXPECT_EQ(tree.currentItem(), root->child(2));
    ASSERT_GE(chosen.count(), 1);
    EXPECT_EQ(chosen.last().at(0).toString(), path("New Folder 1"));
    QLineEdit* editor = nullptr; // the first folder's editor closed when the root was chosen
    for (QLineEdit* e : tree.viewport()->findChildren<QLineEdit*>())
        if (e->isVisible())
            editor = e;
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("New Folder 1"));
    // Escape cancels the edit, so the folder keeps its generated name.
    QTest::keyClick(editor, Qt::Key_Escape);

    tree.setCurrentItem(root->child(0));
    // The slot is called directly this time. Under Mail no "New Folder" exists yet, so the name is
    // unnumbered: numbering is counted per parent.
    tree.mnu4NewFolder_Click();
    EXPECT_TRUE(isDir("Mail/New Folder"));
    EXPECT_EQ(childTexts(root->child(0)), QStringList{"New Folder"});
    EXPECT_TRUE(presenter.shown.empty());
}

TEST_F(FolderTreeTest, RenameThroughTheLabelEditor) {
    folder("Mail/Old");
    folder("Work");
    FolderTreeView tree(state);
    tree.show();
    tree.rebuild();
    QSignalSpy chosen(&tree, &FolderTreeView::folderChosen);
    // Renaming Mail moves its subfolder Old with it, as the isDir check on Post/Old shows.
    editLabel(tree, tree.topLevelItem(0)->child(0), QStringLiteral("Post"));
    EXPECT_TRUE(isDir("Post/Old"));
    EXPECT_FALSE(QFileInfo::exists(path("Mail")));
    // The tree was rebuilt: new keys below the renamed folder, which stays selected.
    QTreeWidgetItem* root = tree.topLevelItem(0);
    EXPECT_EQ(childTexts(root), (QStringList{"Post", "Work"}));
    EXPECT_EQ(FolderTreeView::keyOf(root->child(0)->child(0)), path("Post/Old"));
    EXPECT_EQ(tree.currentItem(), root->child(0));
    // Selecting the node to edit chose its folder; the rebuild chose the renamed one once.
    ASSERT_EQ(chosen.count(), 2);
    EXPECT_EQ(chosen.at(0).at(0).toString(), path("Mail"));
    EXPECT_EQ(chosen.at(1).at(0).toString(), path("Post"));
    EXPECT_TRUE(presenter.shown.empty());
}

// Every bad name produces exactly one message in style 1. The label reverts to Mail, and nothing
// on disk moves.
TEST_F(FolderTreeTest, RefusedRenamesShowTheFailureAndChangeNothing) {
    folder("Mail");
    folder("Work");
    FolderTreeView tree(state);
    tree.show();
    tree.rebuild();
    // The design's text, then the rule the name broke on a line of its own.
    const auto own = [](const char* name) {
        return QStringLiteral("\"%1\" is a name Vellumark QX keeps for its own files.")
            .arg(QString::fromLatin1(name));
    };
    const struct {
        QString name;
        QString reason;
    } cases[] = {
        {QStringLiteral("a/b"), QStringLiteral("The name holds a \"/\".")},
        {QStringLiteral("."), QStringLiteral("\".\" and \"..\" are not folder names.")},
        {QStringLiteral(".."), QStringLiteral("\".\" and \"..\" are not folder names.")},
        {QString(), QStringLiteral("The name is empty.")},
        {QStringLiteral("   "), QStringLiteral("The name is only blanks.")},
        {QStringLiteral("VelURL.dab"),
         QStringLiteral("\"VelURL.dab\" is the name of a folder's address file.")},
        {QStringLiteral("Work"),
         QStringLiteral("A folder or file named \"Work\" is already there.")},
        // The store's own names, in several letter cases.
        {QStringLiteral("VelKey.dab"), own("VelKey.dab")},
        {QStringLiteral("velkey.DAB"), own("VelKey.dab")},
        {QStringLiteral("VELFIL.INI"), own("VelFil.ini")},
        {QStringLiteral("velSetts.ini"), own("VelSetts.ini")},
        {QStringLiteral("VelSwap.JNL"), own("VelSwap.jnl")},
        {QStringLiteral("tempcopy"), own("TempCopy")},
        {QStringLiteral("MovedSets"), own("MovedSets")},
        {QStringLiteral(".VELURL.DAB.NEW"), own(".VelURL.dab.new")},
    };
    for (const auto& c : cases) {
        const QString& name = c.name;
        SCOPED_TRACE(name.toStdString());
        presenter.shown.clear();
        QTreeWidgetItem* mail = tree.topLevelItem(0)->child(0);
        editLabel(tree, mail, name);
        ASSERT_EQ(presenter.shown.size(), 1u);
        EXPECT_EQ(presenter.shown[0].style, 1);
        EXPECT_EQ(presenter.shown[0].text, kRenameFailure + QStringLiteral("\r\n") + c.reason);
        EXPECT_EQ(mail->text(0), QStringLiteral("Mail")); // the edit was cancelled
        EXPECT_TRUE(isDir("Mail"));
        // Work staying empty shows that the clash case did not move Mail into it.
        EXPECT_TRUE(QDir(path("Work")).isEmpty());
    }
    // After all the cases, the data root holds only the two folders it started with.
    EXPECT_EQ(QDir(state.paths.dataRoot).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              (QStringList{"Mail", "Work"}));
}

TEST_F(FolderTreeTest, TheRootIsNeitherRenamedNorDeleted) {
    FolderTreeView tree(state);
    tree.show();
    tree.rebuild();
    QTreeWidgetItem* root = tree.topLevelItem(0);
    // The root's label is not editable, and a direct renameFolderAt on it is refused without any
    // message.
    tree.editItem(root, 0); // no editor opens for the root
    EXPECT_EQ(tree.viewport()->findChild<QLineEdit*>(), nullptr);
    tree.renameFolderAt(state.paths.dataRoot, QStringLiteral("Other"));
    EXPECT_TRUE(presenter.shown.empty()); // refused without a message
    EXPECT_TRUE(QFileInfo(state.paths.dataRoot).isDir());

    // Deleting the root is refused with a message, and the tree keeps its single top node.
    tree.mnu4DelFolder_Click();
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_EQ(presenter.shown[0].text,
              QStringLiteral("\r\n\r\nDeleting The Vellumark Root Data Directory,\r\n-Vellumark "
                             "QX- Is Not Allowed\r\n(kind-of like your hard-drive's  c:\\  root "
                             "dir)"));
    EXPECT_TRUE(QFileInfo(state.paths.dataRoot).isDir());
    EXPECT_EQ(tree.topLevelItemCount(), 1);
}

TEST_F(FolderTreeTest, DeleteAsksThenRemovesDeepestFirstAndShowsTheParent) {
    const QString deep = folder("Banks/Europe/Spain/Madrid");
    addSet(deep, {"Bank", "https://bank.example", "u", "p"});
    addSet(path("Banks"), {"Top", "https://top.example", "u", "p"});
    FolderTreeView tree(state);
    tree.rebuild();
    QTreeWidgetItem* root = tree.topLevelItem(0);
    QTreeWidgetItem* europe = root->child(0)->child(0);
    tree.setCurrentItem(europe);

    // Answering No to the style-4 question keeps the whole branch on disk.
    presenter.answerNext(kMsgNo);
    tree.mnu4DelFolder_Click();
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_EQ(presenter.shown[0].style, 4);
    EXPECT_EQ(presenter.shown[0].text,
              QStringLiteral("\r\n\r\nDo You Want To Delete The Selected Folder:\r\nEurope\r\nAnd "
                             "Its Sub-Folders And Address Files?"));
    EXPECT_EQ(state.messages.MsgFlagPos, 19);
    EXPECT_TRUE(QFileInfo::exists(deep));

    // The spy is attached only after the refused attempt, so it counts just the choice made by the
    // real delete.
    QSignalSpy chosen(&tree, &FolderTreeView::folderChosen);
    presenter.answerNext(kMsgYes);
    tree.mnu4DelFolder_Click();
    EXPECT_FALSE(QFileInfo::exists(path("Banks/Europe")));
    EXPECT_TRUE(QFileInfo::exists(linksFilePath(path("Banks")))); // the parent keeps its sets
    EXPECT_EQ(root->child(0)->childCount(), 0);
    // After the delete, the parent Banks becomes current and is chosen once; its own sets file
    // remains.
    EXPECT_EQ(tree.currentItem(), root->child(0));
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.at(0).at(0).toString(), path("Banks"));
    EXPECT_EQ(presenter.shown.size(), 2u); // only the two questions
}

TEST_F(FolderTreeTest, SuppressedQuestionDeletesAtOnceAndOtherFilesStopTheDelete) {
    folder("Keep/Inner");
    folder("Gone");
    QFile other(path("Keep/Inner/notes.txt"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    state.messages.MsgFlags[18] = QLatin1Char('1'); // "delete folder?" switched off
    FolderTreeView tree(state);
    tree.rebuild();
    QTreeWidgetItem* root = tree.topLevelItem(0);

    // Gone sorts before Keep, so it is the root's first child. With the question switched off it
    // is removed with no message at all.
    tree.setCurrentItem(root->child(0)); // "Gone"
    tree.mnu4DelFolder_Click();
    EXPECT_FALSE(QFileInfo::exists(path("Gone")));
    EXPECT_TRUE(presenter.shown.empty());

    // Once Gone is removed, Keep moves up to index 0.
    QTreeWidgetItem* keep = root->child(0);
    ASSERT_EQ(keep->text(0), QStringLiteral("Keep"));
    tree.setCurrentItem(keep);
    // Keep/Inner holds notes.txt, which stops the delete. One error message is shown, and both the
    // file and the node remain.
    tree.mnu4DelFolder_Click();
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_EQ(presenter.shown[0].text,
              QStringLiteral("\r\n\r\nAn Error Occurred\r\nDeleting The Directory"));
    EXPECT_TRUE(QFileInfo::exists(path("Keep/Inner/notes.txt")));
    EXPECT_EQ(root->childCount(), 1); // the node stays
}

TEST_F(FolderTreeTest, ARebuildKeepsTheOpenBranches) {
    for (const char* rel : {"A/A1/A2/A3", "B/B1/B2", "C/C1"})
        folder(QString::fromLatin1(rel));
    FolderTreeView tree(state);
    tree.show();
    tree.rebuild();
    // Nodes exist only one level ahead, so A/A1/A2 has a node only after A is expanded. Parents
    // must therefore be expanded before their children in this list.
    for (const char* rel : {"A", "A/A1", "A/A1/A2", "B"})
        tree.expandItem(tree.nodeFor(path(QString::fromLatin1(rel))));
    // Renaming C rebuilds the tree, which is the event whose effect on open branches is checked
    // next.
    editLabel(tree, tree.nodeFor(path("C")), QStringLiteral("D"));
    for (const char* rel : {"A", "A/A1", "A/A1/A2", "B"}) {
        const QTreeWidgetItem* node = tree.nodeFor(path(QString::fromLatin1(rel)));
        ASSERT_NE(node, nullptr) << rel;
        EXPECT_TRUE(node->isExpanded()) << rel;
    }
    // B/B1 was never expanded, so the rebuild must not open it. The renamed folder D stays
    // selected.
    EXPECT_FALSE(tree.nodeFor(path("B/B1"))->isExpanded()); // closed before, closed after
    EXPECT_EQ(tree.selectedFolder(), path("D"));
}

} // namespace
