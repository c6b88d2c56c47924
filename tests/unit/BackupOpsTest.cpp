// Back-up, restore and undo of whole file sets: the refusals and their texts, what each
// operation leaves, and that a failure or an interrupted swap never leaves a mixed set.

#include "StoreFixtures.h"

#include "backup/BackupOps.h"
#include "backup/FileSets.h"
#include "fs/FileIo.h"
#include "fs/Paths.h"
#include "fs/SetSwap.h"

#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace vqx;
using vqx::test::fileBytes;
using vqx::test::putFile;

namespace {

using Files = std::map<QString, QByteArray>;

// The file set below a base: password file and every file of the data root (others left out).
Files setOf(const QString& base) {
    Files out;
    if (QFileInfo::exists(joinPath(base, kPasswordFileName)))
        out[kPasswordFileName] = fileBytes(joinPath(base, kPasswordFileName));
    const QString root = joinPath(base, kDataRootName);
    if (QFileInfo(root).isDir())
        out[kDataRootName + QLatin1Char('/')] = {};
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        out[QDir(base).relativeFilePath(p)] = QFileInfo(p).isDir() ? QByteArray() : fileBytes(p);
    }
    return out;
}

void makeSet(const QString& base, const QString& tag, const QStringList& folders) {
    QDir().mkpath(joinPath(base, kDataRootName));
    putFile(joinPath(base, kPasswordFileName), "password of " + tag.toUtf8());
    putFile(joinPath(joinPath(base, kDataRootName), kLinksFileName), "root of " + tag.toUtf8());
    for (const QString& f : folders) {
        const QString dir = joinPath(joinPath(base, kDataRootName), f);
        QDir().mkpath(dir);
        putFile(joinPath(dir, kLinksFileName), (f + " of " + tag).toUtf8());
    }
}

struct Sets {
    QTemporaryDir tmp;
    QString app = tmp.filePath(QStringLiteral("app"));
    QString backup = tmp.filePath(QStringLiteral("backup"));
    Sets() {
        makeSet(
            app, QStringLiteral("current"),
            {QStringLiteral("Banks"), QStringLiteral("Banks/Old"), QStringLiteral("Only Here")});
        putFile(joinPath(app, kSettingsFileName), "settings");
        QDir().mkpath(backup);
        makeSet(backup, QStringLiteral("backup"),
                {QStringLiteral("Banks"), QStringLiteral("Shops")});
    }
};

} // namespace

TEST(BackupOps, RestoreAndUndoRefusalsSayWhatIsMissing) {
    Sets s;
    const QString b = s.backup;
    const QString root = joinPath(b, kDataRootName);
    const QString pw = joinPath(b, kPasswordFileName);
    struct Case {
        const char* what;
        std::function<void()> prepare;
        QString text;
    };
    const QString head = QStringLiteral("\r\n\r\n\r\nCan't Restore Files: \r\n");
    const Case cases[] = {
        {"whole", [] {}, QString()},
        {"no password file", [&] { QFile::remove(pw); },
         head + QStringLiteral("No Back-Up Directory Files\r\n(Ini File Missing)")},
        {"neither", [&] { QDir(root).removeRecursively(); },
         head + QStringLiteral("No Back-Up Directory Files\r\n(Root Dir Missing)")},
        {"no directory", [&] { QDir(b).removeRecursively(); },
         head + QStringLiteral("No Back-Up Directory Exists.\r\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare();
        EXPECT_EQ(restoreRefusal(b), c.text);
    }
    EXPECT_EQ(restoreRefusal(QString()), cases[3].text);
    // A strong store's set: its key file in the data root stands for the password file.
    makeSet(b, QStringLiteral("strong"), {});
    QFile::remove(pw);
    putFile(joinPath(root, QStringLiteral("VelKey.dab")), "key");
    EXPECT_EQ(restoreRefusal(b), QString());

    const QString undoHead = QStringLiteral("\r\n\r\n\r\nCan't Undo Files: \r\n");
    EXPECT_EQ(undoRefusal(s.app), undoHead + QStringLiteral("No UnDo Directory Exists.\r\n"));
    QDir().mkpath(joinPath(undoDirOf(s.app), kDataRootName));
    EXPECT_EQ(undoRefusal(s.app), undoHead + QStringLiteral("Undo Directory Ini File Missing\r\n"));
    QDir(joinPath(undoDirOf(s.app), kDataRootName)).removeRecursively();
    EXPECT_EQ(undoRefusal(s.app), undoHead + QStringLiteral("Undo Directory Root Dir Missing\r\n"));
}

TEST(BackupOps, BackUpRestoreAndUndoMoveWholeSets) {
    Sets s;
    putFile(joinPath(joinPath(s.app, QStringLiteral("Vellumark QX/Banks")),
                     QStringLiteral("notes.txt")),
            "not part of a set");
    // A strong store: its key file goes with every copy of the set.
    putFile(joinPath(joinPath(s.app, kDataRootName), QStringLiteral("VelKey.dab")), "store key");
    Files current = setOf(s.app);
    const Files backup = setOf(s.backup);

    // Restore: the back-up replaces the current set, whose copy becomes the undo set.
    ASSERT_TRUE(restoreStore(s.app, s.backup));
    EXPECT_EQ(setOf(s.app), backup);
    Files undone = setOf(undoDirOf(s.app));
    current.erase(QStringLiteral("Vellumark QX/Banks/notes.txt")); // only links files are copied
    EXPECT_EQ(undone, current);
    EXPECT_EQ(fileBytes(joinPath(s.app, kSettingsFileName)), QByteArray("settings"));
    EXPECT_EQ(undoRefusal(s.app), QString());

    // Undo: the earlier set comes back, folders of its own included, and the undo set is used up.
    ASSERT_TRUE(undoRestore(s.app));
    EXPECT_EQ(setOf(s.app), current);
    EXPECT_TRUE(setOf(undoDirOf(s.app)).empty());
    EXPECT_FALSE(undoRefusal(s.app).isEmpty());

    // Back-up: the current set replaces the old back-up, whose folders go.
    ASSERT_TRUE(backUpStore(s.app, s.backup));
    EXPECT_EQ(setOf(s.backup), current);
    // Nothing of the work is left beside the sets.
    for (const QString& dir : {s.app, s.backup, undoDirOf(s.app)})
        for (const QString& name :
             QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            EXPECT_FALSE(name.startsWith('.') || name.endsWith(QLatin1String(".jnl")))
                << dir.toStdString() << "/" << name.toStdString();
}

TEST(BackupOps, ABackupDirectoryOverlappingTheStoreIsRefused) {
    Sets s;
    const Files before = setOf(s.app);
    for (const QString& dir : {s.app, joinPath(s.app, QStringLiteral("inner")), s.tmp.path()}) {
        QDir().mkpath(dir);
        SCOPED_TRACE(dir.toStdString());
        EXPECT_FALSE(backUpStore(s.app, dir));
        EXPECT_EQ(setOf(s.app), before);
    }
}

TEST(BackupOps, AFullDiskLeavesEverySetAsItWas) {
    Sets s;
    // Links files larger than the limit: the copies fail part-way.
    putFile(joinPath(joinPath(s.backup, kDataRootName), kLinksFileName), QByteArray(20000, 'b'));
    putFile(joinPath(joinPath(s.app, kDataRootName), kLinksFileName), QByteArray(20000, 'a'));
    const Files app = setOf(s.app);
    const Files backup = setOf(s.backup);
    {
        test::FileSizeLimit full(10000);
        EXPECT_FALSE(backUpStore(s.app, s.backup));
        EXPECT_FALSE(restoreStore(s.app, s.backup));
    }
    EXPECT_EQ(setOf(s.app), app);
    EXPECT_EQ(setOf(s.backup), backup);
    EXPECT_EQ(
        QDir(s.backup).entryList(QDir::Hidden | QDir::AllEntries | QDir::NoDotAndDotDot).size(),
        2); // no staging set left
}

TEST(SetSwap, AnInterruptedSwapIsFinishedAtEveryPoint) {
    // The states a kill can leave once the journal is written, one rename at a time.
    for (int renamesDone = 0; renamesDone <= 4; ++renamesDone) {
        SCOPED_TRACE(renamesDone);
        Sets s;
        const Files backup = setOf(s.backup);
        const QString staging = joinPath(s.app, QStringLiteral(".VelSet.new"));
        const QString outgoing = joinPath(s.app, QStringLiteral(".VelSet.old"));
        QDir().mkpath(staging);
        QDir().mkpath(outgoing);
        makeSet(staging, QStringLiteral("backup"),
                {QStringLiteral("Banks"), QStringLiteral("Shops")});
        putFile(swapJournalPath(s.app), "VQX-SWAP 1\nrp\n");
        const std::pair<QString, QString> renames[] = {
            {joinPath(s.app, kDataRootName), joinPath(outgoing, kDataRootName)},
            {joinPath(staging, kDataRootName), joinPath(s.app, kDataRootName)},
            {joinPath(s.app, kPasswordFileName), joinPath(outgoing, kPasswordFileName)},
            {joinPath(staging, kPasswordFileName), joinPath(s.app, kPasswordFileName)},
        };
        for (int k = 0; k < renamesDone; ++k)
            ASSERT_TRUE(QDir().rename(renames[k].first, renames[k].second));
        QString done;
        ASSERT_TRUE(completePendingSwap(s.app, &done));
        EXPECT_FALSE(done.isEmpty());
        EXPECT_EQ(setOf(s.app), backup);
        EXPECT_FALSE(QFileInfo::exists(staging));
        EXPECT_FALSE(QFileInfo::exists(outgoing));
        EXPECT_FALSE(QFileInfo::exists(swapJournalPath(s.app)));
    }
    // Without a journal a staging set was never decided: it goes, the current set stays, and
    // so does a journal write cut short (its temporary file).
    Sets s;
    const Files app = setOf(s.app);
    const QString staging = joinPath(s.app, QStringLiteral(".VelSet.new"));
    makeSet(staging, QStringLiteral("half"), {});
    const QString cutShort = joinPath(s.app, QStringLiteral(".VelSwap.jnl.new"));
    putFile(cutShort, "VQX-SW");
    ASSERT_TRUE(completePendingSwap(s.app));
    EXPECT_EQ(setOf(s.app), app);
    EXPECT_FALSE(QFileInfo::exists(staging));
    EXPECT_FALSE(QFileInfo::exists(cutShort));
}

TEST(BackupOps, AnInterruptedChangeInTheBackupSetIsFinishedBeforeItIsCopied) {
    Sets s;
    // A re-encryption of the back-up set killed after it was decided: the journal says
    // "switch", the new links file waits beside the old one.
    const QString target =
        QFileInfo(joinPath(joinPath(s.backup, kDataRootName), kLinksFileName)).absoluteFilePath();
    putFile(joinPath(QFileInfo(target).path(), QStringLiteral(".VelURL.dab.new")), "re-encrypted");
    putFile(switchJournalPath(s.backup), "VQX-SWITCH 1\nswitch\n" + target.toUtf8() + "\n");
    ASSERT_TRUE(restoreStore(s.app, s.backup));
    EXPECT_EQ(fileBytes(joinPath(joinPath(s.app, kDataRootName), kLinksFileName)),
              QByteArray("re-encrypted"));
    EXPECT_FALSE(QFileInfo::exists(switchJournalPath(s.backup)));
    // And before a back-up replaces the set, so that nothing is finished over the new one.
    putFile(joinPath(QFileInfo(target).path(), QStringLiteral(".VelURL.dab.new")), "stale");
    putFile(switchJournalPath(s.backup), "VQX-SWITCH 1\nswitch\n" + target.toUtf8() + "\n");
    const Files current = setOf(s.app);
    ASSERT_TRUE(backUpStore(s.app, s.backup));
    EXPECT_FALSE(QFileInfo::exists(switchJournalPath(s.backup)));
    EXPECT_EQ(setOf(s.backup), current);
}
