// Folder copy, move and paste through the staging directory, and putting back a move that was
// never pasted.

#include "StoreFixtures.h"

#include "fs/Paths.h"
#include "store/FolderList.h"
#include "store/FolderStaging.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vqx;
using vqx::test::fileBytes;
using vqx::test::putFile;

namespace {

// The data root lies below paths.appDataDir, which sits at tmp/app; a later test renames
// appDataDir and finds the root moved with it.
class FolderStaging : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        paths = AppPaths::forAppData(tmp.path(), joinPath(tmp.path(), "app"));
        ASSERT_TRUE(QDir().mkpath(paths.dataRoot));
    }
    // A folder below the root with a links file holding `bytes` (none when empty).
    QString make(const QString& rel, const QByteArray& bytes = {}) {
        const QString dir = joinPath(paths.dataRoot, rel);
        EXPECT_TRUE(QDir().mkpath(dir));
        if (!bytes.isEmpty()) {
            EXPECT_TRUE(putFile(linksFilePath(dir), bytes));
        }
        return dir;
    }
    QString at(const QString& rel) const { return joinPath(paths.dataRoot, rel); }
    // Returns n blocks of 3584 bytes each filled with fill; records('g', 2) is 7168 bytes.
    static QByteArray records(char fill, int n = 1) { return QByteArray(3584 * n, fill); }

    QTemporaryDir tmp;
    AppPaths paths;
};

// Each copy is staged under the folder's own name and, pasted into the root beside the original,
// takes the first free numbered name: Banking1, then Banking2.
TEST_F(FolderStaging, CopiesPastedBesideTheirOriginalAreNumbered) {
    make(QStringLiteral("Banking/Cards"), records('c'));
    make(QStringLiteral("Banking"), records('b'));
    for (const char* expected : {"Banking1", "Banking2"}) {
        const auto staged = stageFolderCopy(paths, at(QStringLiteral("Banking")));
        ASSERT_TRUE(staged.ok()) << staged.error().toStdString();
        EXPECT_EQ(*staged, joinPath(folderStagingDir(paths), QStringLiteral("Banking")));
        const auto pasted = pasteFolder(paths, *staged, paths.dataRoot);
        ASSERT_TRUE(pasted.ok());
        EXPECT_EQ(*pasted, at(QString::fromLatin1(expected)));
        EXPECT_EQ(fileBytes(linksFilePath(*pasted)), records('b'));
        EXPECT_EQ(fileBytes(linksFilePath(joinPath(*pasted, QStringLiteral("Cards")))),
                  records('c'));
        // Pasting removes the staged copy, so the next copy is staged under the same path.
        EXPECT_FALSE(QFileInfo::exists(*staged));
    }
    EXPECT_EQ(fileBytes(linksFilePath(at(QStringLiteral("Banking")))), records('b'));
}

// The root's copy is pasted as a folder named after the root directory, and its subfolders come
// along inside it.
TEST_F(FolderStaging, CopyOfTheRootPastesAsAFolderOfItsOwnName) {
    putFile(linksFilePath(paths.dataRoot), records('r'));
    make(QStringLiteral("Mail"), records('m'));
    const auto staged = stageFolderCopy(paths, paths.dataRoot);
    ASSERT_TRUE(staged.ok());
    const auto pasted = pasteFolder(paths, *staged, at(QStringLiteral("Mail")));
    ASSERT_TRUE(pasted.ok());
    EXPECT_EQ(*pasted, at(QStringLiteral("Mail/Vellumark QX")));
    EXPECT_EQ(fileBytes(linksFilePath(*pasted)), records('r'));
    EXPECT_EQ(fileBytes(linksFilePath(joinPath(*pasted, QStringLiteral("Mail")))), records('m'));
}

// A copy carries only links files, while a move carries the whole folder, including notes.txt.
TEST_F(FolderStaging, CopyTakesOnlyLinksFilesMoveTakesEverything) {
    const QString dir = make(QStringLiteral("Shop"), records('s'));
    putFile(joinPath(dir, QStringLiteral("notes.txt")), "mine");
    const auto copied = stageFolderCopy(paths, dir);
    ASSERT_TRUE(copied.ok());
    EXPECT_FALSE(QFileInfo::exists(joinPath(*copied, QStringLiteral("notes.txt"))));

    const auto moved = stageFolderMove(paths, dir);
    ASSERT_TRUE(moved.ok());
    EXPECT_FALSE(QFileInfo::exists(dir));
    EXPECT_EQ(fileBytes(joinPath(*moved, QStringLiteral("notes.txt"))), QByteArray("mine"));
    const QString other = make(QStringLiteral("Other"));
    const auto pasted = pasteFolder(paths, *moved, other);
    ASSERT_TRUE(pasted.ok());
    EXPECT_EQ(fileBytes(linksFilePath(*pasted)), records('s'));
    EXPECT_EQ(fileBytes(joinPath(*pasted, QStringLiteral("notes.txt"))), QByteArray("mine"));
    // Once pasted, no moved folder is left waiting to be put back.
    EXPECT_FALSE(hasMovedFolder(paths));
}

TEST_F(FolderStaging, RefusalsChangeNothing) {
    make(QStringLiteral("A/B"), records('a'));
    // Each refusal leaves the tree as it was.
    EXPECT_FALSE(stageFolderMove(paths, paths.dataRoot).ok()); // the root never moves
    EXPECT_TRUE(QFileInfo(paths.dataRoot).isDir());
    EXPECT_FALSE(stageFolderCopy(paths, at(QStringLiteral("missing"))).ok());
    EXPECT_FALSE(stageFolderCopy(paths, tmp.path()).ok()); // outside the root

    const auto moved = stageFolderMove(paths, at(QStringLiteral("A")));
    // The moved folder now sits in staging until it is pasted or put back.
    ASSERT_TRUE(moved.ok());
    // Not into itself, nor below it, nor below the place it came from once that is back.
    EXPECT_FALSE(pasteFolder(paths, *moved, *moved).ok());
    EXPECT_FALSE(pasteFolder(paths, *moved, joinPath(*moved, QStringLiteral("B"))).ok());
    // With a folder at the place the move came from, pasting into that place is refused.
    make(QStringLiteral("A"));
    EXPECT_FALSE(pasteFolder(paths, *moved, at(QStringLiteral("A"))).ok());
    EXPECT_FALSE(pasteFolder(paths, *moved, tmp.path()).ok()); // outside the root
    // After the refused pastes the moved content is intact and still waiting.
    EXPECT_EQ(fileBytes(linksFilePath(joinPath(*moved, QStringLiteral("B")))), records('a'));
    EXPECT_TRUE(hasMovedFolder(paths));
}

TEST_F(FolderStaging, LinksAreNeverFollowed) {
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    putFile(joinPath(outside.path(), QStringLiteral("keep")), "outside");
    QDir().mkpath(joinPath(outside.path(), QStringLiteral("sub")));
    putFile(linksFilePath(joinPath(outside.path(), QStringLiteral("sub"))), records('o'));
    const QString dir = make(QStringLiteral("F"), records('f'));
    ASSERT_TRUE(QFile::link(joinPath(outside.path(), QStringLiteral("sub")),
                            joinPath(dir, QStringLiteral("linked"))));

    const auto staged = stageFolderCopy(paths, dir);
    ASSERT_TRUE(staged.ok());
    // A link inside the folder is left out of the copy.
    EXPECT_FALSE(QFileInfo::exists(joinPath(*staged, QStringLiteral("linked"))));
    // The staging directory holding a link to the outside is emptied by the next copy.
    ASSERT_TRUE(QFile::link(outside.path(), joinPath(*staged, QStringLiteral("out"))));
    // The next copy empties the staging directory without following the link planted in it, so the
    // files outside keep their bytes.
    ASSERT_TRUE(stageFolderCopy(paths, dir).ok());
    EXPECT_EQ(fileBytes(joinPath(outside.path(), QStringLiteral("keep"))), QByteArray("outside"));
    EXPECT_EQ(fileBytes(linksFilePath(joinPath(outside.path(), QStringLiteral("sub")))),
              records('o'));
    // A link standing as the folder to move is not moved.
    ASSERT_TRUE(QFile::link(outside.path(), at(QStringLiteral("L"))));
    // A link standing where the folder to move should be is refused.
    EXPECT_FALSE(stageFolderMove(paths, at(QStringLiteral("L"))).ok());
}

TEST_F(FolderStaging, UnpastedMoveIsPutBack) {
    struct Case {
        const char* name;
        bool takeName;   // a new folder took the name meanwhile
        bool parentGone; // its parent folder was deleted meanwhile
        const char* expected;
    };
    const Case cases[] = {{"back in place", false, false, "P/Banking"},
                          {"name taken", true, false, "P/Banking1"},
                          {"parent gone", false, true, "Banking"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make(QStringLiteral("P/Banking/Sub"), records('s'));
        const auto moved = stageFolderMove(paths, at(QStringLiteral("P/Banking")));
        ASSERT_TRUE(moved.ok());
        if (c.takeName)
            make(QStringLiteral("P/Banking"));
        if (c.parentGone)
            QDir(at(QStringLiteral("P"))).removeRecursively();
        // The next copy puts it back first instead of emptying it away with the staging.
        make(QStringLiteral("Other"));
        // The next copy first puts back the waiting move: to its old place, to the next free
        // numbered name if that place is taken, or to the root if its parent is gone.
        ASSERT_TRUE(stageFolderCopy(paths, at(QStringLiteral("Other"))).ok());
        const QString back = at(QString::fromLatin1(c.expected));
        EXPECT_EQ(fileBytes(linksFilePath(joinPath(back, QStringLiteral("Sub")))), records('s'));
        EXPECT_FALSE(hasMovedFolder(paths));
        // With nothing waiting, putBackMovedFolder succeeds and returns an empty path.
        EXPECT_EQ(putBackMovedFolder(paths).value(), QString()); // nothing waits any more
        // Both possible places are cleared so the next case starts from the same tree.
        QDir(at(QStringLiteral("P"))).removeRecursively();
        QDir(at(QStringLiteral("Banking"))).removeRecursively();
    }
}

// A folder moved and never pasted goes back to its place also when the data directory is then
// reached by another path (renamed, a stick mounted elsewhere), not into the root.
TEST_F(FolderStaging, AnUnpastedMoveFindsItsPlaceAfterTheDataDirectoryMoved) {
    make(QStringLiteral("P/Banking"), records('b'));
    ASSERT_TRUE(stageFolderMove(paths, at(QStringLiteral("P/Banking"))).ok());
    const QString renamed = joinPath(tmp.path(), QStringLiteral("renamed"));
    // Renaming appDataDir moves the data root with it; paths is rebuilt for the new location.
    ASSERT_TRUE(QDir().rename(paths.appDataDir, renamed));
    paths = AppPaths::forAppData(tmp.path(), renamed);
    const auto back = putBackMovedFolder(paths);
    ASSERT_TRUE(back.ok()) << back.error().toStdString();
    // The put-back lands at P/Banking below the renamed root, not at the root itself.
    EXPECT_EQ(*back, at(QStringLiteral("P/Banking")));
    EXPECT_EQ(fileBytes(linksFilePath(at(QStringLiteral("P/Banking")))), records('b'));
}

TEST_F(FolderStaging, StagingThatCannotBeMadeFailsWithTheDesignedText) {
    const QString dir = make(QStringLiteral("X"), records('x'));
    ASSERT_TRUE(QDir().mkpath(paths.appDataDir));
    // Where the immutable flag cannot be set, the test is skipped instead of failing.
    const vqx::test::ImmutableDir frozen(paths.appDataDir);
    if (!frozen.ok())
        GTEST_SKIP() << "the file system's immutable flag is not available here";
    const auto staged = stageFolderCopy(paths, dir);
    ASSERT_FALSE(staged.ok());
    // The text must match exactly, including its leading CR LF pairs.
    EXPECT_EQ(staged.error(), QStringLiteral("\r\n\r\n\r\nAn Error Making The Temp Directory,"
                                             "\r\nAnd The Copy Was Cancelled"));
    EXPECT_FALSE(stageFolderMove(paths, dir).ok());
    // The refused move leaves the folder and its links file where they were.
    EXPECT_EQ(fileBytes(linksFilePath(dir)), records('x')); // the folder stays where it was
}

TEST_F(FolderStaging, FullDiskFailsTheCopyAndKeepsTheFolder) {
    const QString dir = make(QStringLiteral("Big"), records('g', 2));
    // Declared outside the scope so the result is still there after the size limit ends.
    Result<QString> staged = QString();
    {
        // The 7168-byte links file is larger than the 3584-byte limit, so staging it fails
        // partway.
        const vqx::test::FileSizeLimit limit(3584); // the links file does not fit
        staged = stageFolderCopy(paths, dir);
    }
    ASSERT_FALSE(staged.ok());
    // The error names the source folder, and the folder's links file keeps all its bytes.
    EXPECT_EQ(staged.error(), QStringLiteral("\r\n\r\n\r\nAn Error Occurred Reading The "
                                             "Directory:\r\n") +
                                  dir + QStringLiteral("\r\nAnd The Copy Was Cancelled"));
    EXPECT_EQ(fileBytes(linksFilePath(dir)), records('g', 2));
}

} // namespace
