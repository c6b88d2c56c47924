/*
 * Tests folder-name checks and the folder operations on a data root: making, renaming and deleting
 * folders, and deciding whether a path lies inside the root. The name tests call folderNameProblem
 * and isValidFolderName directly and compare exact messages. The fixture tests build a real root
 * in a temporary directory, with a sibling "outside" directory that links inside the root point
 * to. Each refusal is then checked by looking at what is left on disk, above all that nothing
 * outside the root was created, changed or removed.
 */
#include "store/FolderOps.h"
#include "fs/FileIo.h"
#include "fs/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vqx;

namespace {

// A data root inside a temporary directory, with room beside it for things outside the root.
class FolderOpsTest : public ::testing::Test {
protected:
    // An invalid temporary directory stops the test here, before any path is built from it.
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        // The root's name holds a blank, so every path the operations handle holds one too.
        root = joinPath(tmp.path(), QStringLiteral("Vellumark QX"));
        // outside sits beside the root, not in it; links from the root to it are the escapes the
        // tests try.
        outside = joinPath(tmp.path(), QStringLiteral("outside"));
        ASSERT_TRUE(QDir().mkpath(root));
        ASSERT_TRUE(QDir().mkpath(outside));
    }
    // Creates rel and any missing parents below the root and returns the full path. It uses EXPECT
    // because ASSERT can only be used in a function returning void.
    QString mk(const QString& rel) const {
        const QString p = joinPath(root, rel);
        EXPECT_TRUE(QDir().mkpath(p));
        return p;
    }
    // Creates or truncates path with the one byte "x"; a failed open returns from this helper
    // only, and the test goes on.
    static void touch(const QString& path) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    // QFileInfo::exists follows links, so a dangling link would read as absent; isSymLink makes
    // any link count as present.
    static bool exists(const QString& p) {
        return QFileInfo(p).exists() || QFileInfo(p).isSymLink();
    }

    // Removed with all its contents when the fixture is destroyed, so each test starts from an
    // empty root.
    QTemporaryDir tmp;
    QString root, outside;
};

} // namespace

// An empty problem marks a valid name, and isValidFolderName must agree with folderNameProblem on
// every case.
TEST(FolderName, OnlySinglePathComponentsAreNames) {
    // These messages are shared by several cases, so each of those cases must produce exactly this
    // text.
    const QString blanks = QStringLiteral("The name is only blanks.");
    const QString linksName =
        QStringLiteral("\"VelURL.dab\" is the name of a folder's address file.");
    // The limit counts UTF-8 bytes, not characters: 255 'x' pass, while 256 'x' and 128 'é' (two
    // bytes each, 256 in all) fail.
    const QString tooLong = QStringLiteral("The name is longer than 255 bytes.");
    // Only "/" and NUL are refused as characters; a backslash, leading blanks, "..." and names
    // close to the links file's name pass.
    const struct {
        QString name;
        QString problem; // "": a valid name
    } cases[] = {
        {QStringLiteral("Banks"), {}},
        {QStringLiteral("a\\b"), {}},
        {QStringLiteral(" lead"), {}},
        {QStringLiteral("..."), {}},
        {QStringLiteral("VelURL.dab2"), {}},
        {QStringLiteral(" VelURL.dab"), {}}, // another name: no clash with the links file
        {QString(255, QLatin1Char('x')), {}},
        {QStringLiteral("a/b"), QStringLiteral("The name holds a \"/\".")},
        {QStringLiteral("/"), QStringLiteral("The name holds a \"/\".")},
        {QStringLiteral("."), QStringLiteral("\".\" and \"..\" are not folder names.")},
        {QStringLiteral(".."), QStringLiteral("\".\" and \"..\" are not folder names.")},
        {QString(), QStringLiteral("The name is empty.")},
        {QStringLiteral("a") + QChar(u'\0') + "b",
         QStringLiteral("The name holds a NUL character.")},
        {QStringLiteral(" "), blanks},
        {QStringLiteral("    "), blanks},
        {QStringLiteral("VelURL.dab"), linksName},
        {QStringLiteral("velurl.DAB"), linksName},
        {QString(256, QLatin1Char('x')), tooLong},
        {QString(128, QChar(0xe9)), tooLong}, // 128 characters, 256 bytes in UTF-8
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(folderNameProblem(c.name), c.problem);
        EXPECT_EQ(isValidFolderName(c.name), c.problem.isEmpty());
    }
}

// A folder named like one of the store's own files or places (or the name a write stages such a
// file under) would stand where the store looks for that file: a folder "VelKey.dab" in the data
// root makes the store look strong and unopenable. Refused in any letter case.
TEST(FolderName, TheStoresOwnNamesAreRefusedInAnyLetterCase) {
    // The plain names and the ".new"/".old" forms a write stages them under are all reserved.
    const char* const own[] = {"VelKey.dab",         "VelFil.ini",         "VelSetts.ini",
                               "VelQxSetts.ini",     "VelSwitch.jnl",      "VelSwap.jnl",
                               ".vellumark-qx.lock", "MovedSets",          "TempCopy",
                               "TempCopy.origin",    ".VelSet.new",        ".VelSet.old",
                               ".VelKey.dab.new",    ".VelURL.dab.new",    ".VelFil.ini.new",
                               ".VelSetts.ini.new",  ".VelSwitch.jnl.new", ".VelSwap.jnl.new"};
    // Flips the case of every second character from index 0, so "VelKey.dab" becomes "veLKEy.dAb";
    // the dot at index 6 has no case and stays.
    const auto mixed = [](const QString& s) {
        QString out = s;
        for (qsizetype i = 0; i < out.size(); i += 2)
            out[i] = out[i].isUpper() ? out[i].toLower() : out[i].toUpper();
        return out;
    };
    for (const char* name : own) {
        const QString exact = QString::fromLatin1(name);
        // The message quotes the name as listed here, not as typed, so "velkey.dab" is reported as
        // "VelKey.dab".
        const QString problem =
            QStringLiteral("\"%1\" is a name Vellumark QX keeps for its own files.").arg(exact);
        // Each reserved name is tried in four spellings: exact, lower, upper and mixed.
        for (const QString& typed : {exact, exact.toLower(), exact.toUpper(), mixed(exact)}) {
            SCOPED_TRACE(typed.toStdString());
            EXPECT_EQ(folderNameProblem(typed), problem);
        }
    }
    // Names near them are ordinary folder names.
    for (const char* name : {"VelKey", "VelKey.dab2", " VelKey.dab", "VelKey.dab.new",
                             "x.VelKey.dab.new", ".VelKey.dab", "MovedSets 2", "Temp Copy", "UnDo",
                             "Vellumark QX", "VelSet.new", ".VelURL.dab.old"}) {
        SCOPED_TRACE(name);
        // Only whole names match: a suffix, a prefix, a leading blank or an added dot
        // (".VelKey.dab") gives an ordinary name.
        EXPECT_EQ(folderNameProblem(QString::fromLatin1(name)), QString());
    }
}

// Only the directories above the last component are resolved, so "escape" counts as inside while
// "escape/x" resolves outside.
TEST_F(FolderOpsTest, InsideRootResolvesTheDirectoriesAbove) {
    mk(QStringLiteral("a/b"));
    ASSERT_TRUE(QFile::link(outside, joinPath(root, QStringLiteral("escape"))));
    EXPECT_TRUE(isInsideRoot(root, joinPath(root, QStringLiteral("a/b")), false));
    EXPECT_TRUE(isInsideRoot(root, joinPath(root, QStringLiteral("new")), false));
    EXPECT_TRUE(isInsideRoot(root, joinPath(root, QStringLiteral("escape")), false)); // the link
    EXPECT_FALSE(isInsideRoot(root, joinPath(root, QStringLiteral("escape/x")), false));
    // Resolving "a/.." twice climbs out of the root into the sibling "outside".
    EXPECT_FALSE(isInsideRoot(root, joinPath(root, QStringLiteral("a/../../outside")), false));
    // root + "2" shares the root's text as a prefix but is a sibling, so a plain string-prefix
    // test would wrongly accept it.
    EXPECT_FALSE(isInsideRoot(root, root + QStringLiteral("2/x"), false)); // a sibling prefix
    // With false the root itself is not inside; with true, root + "/a/.." (which names the root)
    // is accepted.
    EXPECT_FALSE(isInsideRoot(root, root, false));
    EXPECT_TRUE(isInsideRoot(root, root + QStringLiteral("/a/.."), true));
}

// Names are tried in order, "New Folder", then "New Folder 1", "New Folder 2" and so on, and the
// first unused one is taken.
TEST_F(FolderOpsTest, NewFolderTakesTheFirstFreeName) {
    EXPECT_EQ(newFolderName(root), QStringLiteral("New Folder"));
    const auto first = createNewFolder(root, root);
    ASSERT_TRUE(first.ok()) << first.error().toStdString();
    EXPECT_EQ(*first, joinPath(root, QStringLiteral("New Folder")));
    const auto second = createNewFolder(root, root);
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(*second, joinPath(root, QStringLiteral("New Folder 1")));
    // A file or a dangling link takes the name too.
    touch(joinPath(root, QStringLiteral("New Folder 2")));
    ASSERT_TRUE(QFile::link(QStringLiteral("/nonexistent"), joinPath(root, "New Folder 3")));
    // Names 2 and 3 are held by a file and a dangling link, so the next free name is "New Folder
    // 4".
    EXPECT_EQ(newFolderName(root), QStringLiteral("New Folder 4"));
    EXPECT_TRUE(QFileInfo(*first).isDir());
    // The new folder must give no read permission to group or others.
    EXPECT_EQ(QFileInfo(*first).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
              QFileDevice::Permissions());
}

TEST_F(FolderOpsTest, NewFolderRefusesParentsOutsideTheRoot) {
    ASSERT_TRUE(QFile::link(outside, joinPath(root, QStringLiteral("escape"))));
    // A parent outside the root is refused, and so is a parent reached through a link that leads
    // outside.
    EXPECT_FALSE(createNewFolder(root, outside).ok());
    EXPECT_FALSE(createNewFolder(root, joinPath(root, QStringLiteral("escape"))).ok());
    // The refusals must not have created anything in the outside directory.
    EXPECT_TRUE(QDir(outside).isEmpty());
}

TEST_F(FolderOpsTest, RenameRefusals) {
    const QString a = mk(QStringLiteral("a"));
    mk(QStringLiteral("taken"));
    // The refused names cover invalid names, a name already in use, and a relative path that
    // leaves the root.
    const QString refused[] = {QStringLiteral("a/b"),   QStringLiteral("."),
                               QStringLiteral(".."),    QString(),
                               QStringLiteral("taken"), QStringLiteral("../x"),
                               QStringLiteral("   "),   QStringLiteral("VELURL.DAB")};
    for (const QString& name : refused)
        EXPECT_FALSE(renameFolder(root, a, name).ok()) << name.toStdString();
    // A clash is reported with the exact text, naming the name that is taken.
    EXPECT_EQ(renameFolder(root, a, QStringLiteral("taken")).error(),
              QStringLiteral("A folder or file named \"taken\" is already there."));
    // After all the refusals the root holds just the two folders made above: nothing was renamed
    // or created.
    EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              (QStringList{"a", "taken"}));
    // Neither the root itself nor a path outside it can be renamed.
    EXPECT_FALSE(renameFolder(root, root, QStringLiteral("x")).ok());
    EXPECT_FALSE(renameFolder(root, outside, QStringLiteral("x")).ok());
    EXPECT_TRUE(QFileInfo(a).isDir());
    EXPECT_TRUE(QDir(joinPath(root, QStringLiteral("taken"))).isEmpty());
    EXPECT_TRUE(exists(outside));
}

// The whole subtree moves with the folder; a backslash is an ordinary character in the new name.
TEST_F(FolderOpsTest, RenameKeepsTheContent) {
    const QString a = mk(QStringLiteral("a/sub"));
    touch(joinPath(a, kLinksFileName));
    const auto renamed =
        renameFolder(root, joinPath(root, QStringLiteral("a")), QStringLiteral("Back\\slash"));
    ASSERT_TRUE(renamed.ok()) << renamed.error().toStdString();
    EXPECT_EQ(*renamed, joinPath(root, QStringLiteral("Back\\slash")));
    EXPECT_TRUE(QFileInfo::exists(joinPath(*renamed, QStringLiteral("sub/VelURL.dab"))));
    EXPECT_FALSE(exists(joinPath(root, QStringLiteral("a"))));
}

// Folders that hold only links files are removed bottom-up, and the root stays.
TEST_F(FolderOpsTest, DeleteRemovesLinksFilesDeepestFirst) {
    const QString top = mk(QStringLiteral("top/mid/deep"));
    mk(QStringLiteral("top/side"));
    for (const char* rel : {"top", "top/mid", "top/mid/deep", "top/side"})
        touch(joinPath(joinPath(root, QString::fromLatin1(rel)), kLinksFileName));
    const DeleteResult res = deleteFolderTree(root, joinPath(root, QStringLiteral("top")));
    EXPECT_EQ(res.outcome, DeleteOutcome::Deleted) << res.detail.toStdString();
    EXPECT_FALSE(exists(joinPath(root, QStringLiteral("top"))));
    EXPECT_TRUE(QFileInfo(root).isDir());
}

// Any file other than a links file stops the delete, and what was removed before that point stays
// removed.
TEST_F(FolderOpsTest, DeleteStopsAtOtherFilesAndKeepsWhatCameBefore) {
    mk(QStringLiteral("top/a"));
    mk(QStringLiteral("top/b"));
    touch(joinPath(root, QStringLiteral("top/a/notes.txt")));
    touch(joinPath(root, QStringLiteral("top/b/VelURL.dab")));
    const DeleteResult res = deleteFolderTree(root, joinPath(root, QStringLiteral("top")));
    // Content that is not the store's own makes the outcome DeleteError and leaves the folder in
    // place.
    EXPECT_EQ(res.outcome, DeleteOutcome::DeleteError);
    // Deepest first, last listed first: b goes, a stops the walk with its other file.
    EXPECT_FALSE(exists(joinPath(root, QStringLiteral("top/b"))));
    EXPECT_TRUE(QFileInfo::exists(joinPath(root, QStringLiteral("top/a/notes.txt"))));
    EXPECT_TRUE(QFileInfo(joinPath(root, QStringLiteral("top"))).isDir());
}

TEST_F(FolderOpsTest, DeleteNeverFollowsLinksOutOfTheRoot) {
    const QString victim = joinPath(outside, kLinksFileName);
    touch(victim);
    mk(QStringLiteral("top"));
    ASSERT_TRUE(QFile::link(outside, joinPath(root, QStringLiteral("top/link"))));
    ASSERT_TRUE(QFile::link(outside, joinPath(root, QStringLiteral("rootlink"))));

    // A link inside a folder is other content: the folder stays, the target is untouched.
    EXPECT_EQ(deleteFolderTree(root, joinPath(root, QStringLiteral("top"))).outcome,
              DeleteOutcome::DeleteError);
    // A link as the folder itself is refused; so are the root and paths outside it.
    EXPECT_EQ(deleteFolderTree(root, joinPath(root, QStringLiteral("rootlink"))).outcome,
              DeleteOutcome::DeleteError);
    // The root and a path outside it are refused; "rootlink/.." is refused too, since it leads
    // through the link.
    EXPECT_EQ(deleteFolderTree(root, root).outcome, DeleteOutcome::DeleteError);
    EXPECT_EQ(deleteFolderTree(root, outside).outcome, DeleteOutcome::DeleteError);
    EXPECT_EQ(deleteFolderTree(root, joinPath(root, QStringLiteral("rootlink/.."))).outcome,
              DeleteOutcome::DeleteError);
    // The outside links file, reachable through both links, must still exist.
    EXPECT_TRUE(QFileInfo::exists(victim));
    EXPECT_TRUE(QFileInfo(root).isDir());
}

// A folder that is not there gives ReadError, not DeleteError.
TEST_F(FolderOpsTest, DeleteOfAMissingFolderIsAReadError) {
    EXPECT_EQ(deleteFolderTree(root, joinPath(root, QStringLiteral("gone"))).outcome,
              DeleteOutcome::ReadError);
}
