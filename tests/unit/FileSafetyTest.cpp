// The store's files are read and written only as regular files of their own: never through a
// link, never blocking on a FIFO, never reading a device. Several files switch all or none.

#include "StoreFixtures.h"

#include "base/PasswordRecord.h"
#include "base/SettingsRecord.h"
#include "crypto/ModCrypt.h"
#include "fs/FileIo.h"
#include "fs/Paths.h"
#include "store/FolderList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vqx;
using vqx::test::fileBytes;
using vqx::test::putFile;

namespace {

const QString kPassword = QStringLiteral("Wicket");

LinksRecord sampleRecord(ModCrypt& crypt) {
    LinksRecord r;
    r.title = QStringLiteral("Mail");
    r.url = QStringLiteral("https://mail.example/");
    CryptSession session(crypt);
    r.passwordCipher = crypt.EncryptStr(QStringLiteral("pw"), kPassword);
    return r;
}

// What is put where a store file belongs.
enum class Thing { Fifo, LinkToDevZero, LinkToOutsideFile, Directory };

bool place(Thing thing, const QString& path, const QString& outside) {
    const QByteArray p = QFile::encodeName(path);
    switch (thing) {
    case Thing::Fifo:
        return ::mkfifo(p.constData(), 0600) == 0;
    case Thing::LinkToDevZero:
        return ::symlink("/dev/zero", p.constData()) == 0;
    case Thing::LinkToOutsideFile:
        return ::symlink(QFile::encodeName(outside).constData(), p.constData()) == 0;
    case Thing::Directory:
        return QDir().mkdir(path);
    }
    return false;
}

const char* name(Thing thing) {
    switch (thing) {
    case Thing::Fifo:
        return "FIFO";
    case Thing::LinkToDevZero:
        return "link to /dev/zero";
    case Thing::LinkToOutsideFile:
        return "link to a file outside";
    case Thing::Directory:
        return "directory";
    }
    return "?";
}

} // namespace

// Each read of a store file meets each kind of special file: it must fail at once with a
// reason (a FIFO without a writer would block forever; /dev/zero would grow memory until the
// process is killed). Run in a child process so that a hang fails the test instead of
// stopping it.
TEST(FileSafety, ReadsRefuseSpecialFilesAndLinks) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString outside = joinPath(tmp.path(), QStringLiteral("outside.bin"));
    ModCrypt crypt;
    // A file outside of a record's size: read through a link, every reader would take it.
    ASSERT_TRUE(putFile(outside, QByteArray(LinksRecord::kSize, ' ')));
    const QString folder = joinPath(tmp.path(), QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkdir(folder));

    struct Reader {
        const char* what;
        QString file;
        std::function<QString()> read; // the error, empty when the read succeeded
    };
    const Reader readers[] = {
        {"folder list", linksFilePath(folder),
         [&] {
             const LoadResult r = loadFolderList(folder, crypt, kPassword, false);
             return r.readError ? r.error : QString();
         }},
        {"password file", joinPath(tmp.path(), kPasswordFileName),
         [&] {
             auto r = PasswordRecord::readFile(joinPath(tmp.path(), kPasswordFileName));
             return r ? QString() : r.error();
         }},
        {"settings file", joinPath(tmp.path(), kSettingsFileName),
         [&] {
             auto r = Settings::readFile(joinPath(tmp.path(), kSettingsFileName));
             return r ? QString() : r.error();
         }},
        {"whole-file read", joinPath(tmp.path(), QStringLiteral("any")),
         [&] {
             auto r = readWholeFile(joinPath(tmp.path(), QStringLiteral("any")));
             return r ? QString() : r.error();
         }},
    };
    for (const Reader& r : readers) {
        for (Thing thing :
             {Thing::Fifo, Thing::LinkToDevZero, Thing::LinkToOutsideFile, Thing::Directory}) {
            SCOPED_TRACE(std::string(r.what) + " as " + name(thing));
            ASSERT_TRUE(place(thing, r.file, outside));
            const pid_t child = ::fork();
            if (child == 0) {
                ::alarm(10); // a blocked read ends the child with SIGALRM
                const QString error = r.read();
                const bool named = error.contains(QFileInfo(r.file).fileName());
                ::_exit(error.isEmpty() ? 1 : named ? 0 : 2);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status)) << "the read blocked or crashed";
            if (WIFEXITED(status)) {
                EXPECT_EQ(WEXITSTATUS(status), 0)
                    << (WEXITSTATUS(status) == 1 ? "read through" : "error without the path");
            }
            QFile::remove(r.file);
            QDir().rmdir(r.file);
        }
    }
}

// No write follows a link: in-place writes and appends refuse it; a whole-file save replaces
// the link itself. The file the link points to is never touched.
TEST(FileSafety, WritesNeverFollowALink) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    ModCrypt crypt;
    const QString outsideDir = joinPath(tmp.path(), QStringLiteral("outside"));
    const QString folder = joinPath(tmp.path(), QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkdir(outsideDir) && QDir().mkdir(folder));
    const LinksRecord rec = sampleRecord(crypt);
    ASSERT_TRUE(appendRecord(outsideDir, rec, crypt, kPassword).ok());
    const QString target = linksFilePath(outsideDir);
    const QByteArray before = fileBytes(target);
    const QString link = linksFilePath(folder);
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()),
              0);

    struct Case {
        const char* what;
        bool fails;
        std::function<Status()> act;
    };
    const Case cases[] = {
        {"title in place", true, [&] { return writeTitleAt(folder, 1, "x", crypt, kPassword); }},
        {"record in place", true, [&] { return writeRecordAt(folder, 1, rec, crypt, kPassword); }},
        {"append", true, [&] { return appendRecord(folder, rec, crypt, kPassword); }},
        {"whole save", false,
         [&] {
             const std::vector<ListRow> rows{rowFromRecord(LinksRecord(rec), "1", false)};
             return saveFolderList(folder, rows, crypt, kPassword);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Status st = c.act();
        EXPECT_EQ(st.ok(), !c.fails) << qPrintable(st.error());
        EXPECT_EQ(fileBytes(target), before);
    }
    // The save put a file of the folder's own where the link was.
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_EQ(fileBytes(link).size(), LinksRecord::kSize);
}

// A directory that cannot be synced is a failure: what was renamed in it may not survive a
// power cut, and the caller must not report the write as done.
TEST(FileSafety, ADirectoryThatCannotBeSyncedIsAFailure) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    EXPECT_TRUE(syncDirectory(tmp.path()).ok());
    for (const QString& dir :
         {tmp.filePath(QStringLiteral("gone")), QStringLiteral("/proc/self/status")}) {
        const Status synced = syncDirectory(dir);
        EXPECT_FALSE(synced.ok()) << qPrintable(dir);
        EXPECT_TRUE(synced.error().contains(QDir::toNativeSeparators(dir)))
            << qPrintable(synced.error());
    }
}

TEST(FileSwitch, CommitReplacesAllAndAbandonKeepsAll) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString journal = switchJournalPath(tmp.path());
    const QString a = joinPath(tmp.path(), QStringLiteral("a")),
                  b = joinPath(tmp.path(), QStringLiteral("b"));
    ASSERT_TRUE(putFile(a, "old a"));
    {
        FileSwitch sw(journal);
        ASSERT_TRUE(sw.stage(a, QByteArray("new a")).ok());
        ASSERT_TRUE(sw.stage(b, QByteArray("new b")).ok());
        EXPECT_TRUE(QFileInfo::exists(journal));
        EXPECT_EQ(fileBytes(a), "old a"); // nothing switched before the commit
        EXPECT_FALSE(QFileInfo::exists(b));
    } // abandoned by going out of scope
    EXPECT_EQ(fileBytes(a), "old a");
    EXPECT_FALSE(QFileInfo::exists(b));
    EXPECT_FALSE(QFileInfo::exists(journal));
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"a"});

    FileSwitch sw(journal);
    ASSERT_TRUE(sw.stage(a, QByteArray("new a")).ok());
    ASSERT_TRUE(sw.stage(b, QByteArray("new b")).ok());
    ASSERT_TRUE(sw.commit().ok());
    EXPECT_EQ(fileBytes(a), "new a");
    EXPECT_EQ(fileBytes(b), "new b");
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"a", "b"}));
}

// A process killed during a switch: the journal decides. Killed while staging, the old files
// stay and the new ones go; killed once the switch was decided, the rest is renamed.
TEST(FileSwitch, AKilledSwitchIsUndoneOrFinished) {
    for (const bool decided : {false, true}) {
        SCOPED_TRACE(decided ? "killed after the switch was decided" : "killed while staging");
        QTemporaryDir tmp;
        ASSERT_TRUE(tmp.isValid());
        const QString journal = switchJournalPath(tmp.path());
        const QString a = joinPath(tmp.path(), QStringLiteral("a")),
                      b = joinPath(tmp.path(), QStringLiteral("b"));
        ASSERT_TRUE(putFile(a, "old a") && putFile(b, "old b"));
        const pid_t child = ::fork();
        if (child == 0) {
            FileSwitch sw(journal);
            bool ok =
                sw.stage(a, QByteArray("new a")).ok() && sw.stage(b, QByteArray("new b")).ok();
            if (decided) {
                // As commit() leaves it after the first rename.
                ok = ok && ::rename(QFile::encodeName(joinPath(tmp.path(), ".a.new")).constData(),
                                    QFile::encodeName(a).constData()) == 0;
                QByteArray text = fileBytes(journal);
                text.replace("\nstage\n", "\nswitch\n");
                ok = ok && writeFileAtomic(journal, text).ok();
            }
            ::kill(::getpid(), SIGKILL);
            ::_exit(ok ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child failed before the kill";
        ASSERT_TRUE(QFileInfo::exists(journal));

        QString done;
        ASSERT_TRUE(completePendingSwitch(journal, &done).ok());
        EXPECT_FALSE(done.isEmpty());
        EXPECT_EQ(fileBytes(a), decided ? "new a" : "old a");
        EXPECT_EQ(fileBytes(b), decided ? "new b" : "old b");
        EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"a", "b"}));
        done.clear();
        EXPECT_TRUE(completePendingSwitch(journal, &done).ok()); // nothing left to do
        EXPECT_TRUE(done.isEmpty());
    }
}

// Killed while its first journal was written: only the journal's temporary file exists. The
// change never began; the next run removes that file and reports nothing.
TEST(FileSwitch, AFirstJournalCutShortIsRemoved) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString journal = switchJournalPath(tmp.path());
    const QString a = joinPath(tmp.path(), QStringLiteral("a"));
    ASSERT_TRUE(putFile(a, "old a"));
    ASSERT_TRUE(putFile(joinPath(tmp.path(), QStringLiteral(".VelSwitch.jnl.new")), "VQX-SW"));
    QString done;
    ASSERT_TRUE(completePendingSwitch(journal, &done).ok());
    EXPECT_TRUE(done.isEmpty());
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"a"}));
    EXPECT_EQ(fileBytes(a), "old a");
}

// A journal is only trusted for files below its own directory.
TEST(FileSwitch, AJournalNamingFilesElsewhereIsLeftAlone) {
    QTemporaryDir tmp, elsewhere;
    ASSERT_TRUE(tmp.isValid() && elsewhere.isValid());
    const QString victim = joinPath(elsewhere.path(), QStringLiteral("victim"));
    ASSERT_TRUE(putFile(victim, "mine") && putFile(stagedPath(victim), "theirs"));
    const QString journal = switchJournalPath(tmp.path());
    for (const QString& named : {victim, joinPath(tmp.path(), QStringLiteral("../x/victim"))}) {
        ASSERT_TRUE(putFile(journal, "VQX-SWITCH 1\nswitch\n" + named.toUtf8() + "\n"));
        const Status st = completePendingSwitch(journal);
        EXPECT_FALSE(st.ok());
        EXPECT_EQ(fileBytes(victim), "mine");
        EXPECT_TRUE(QFileInfo::exists(journal));
    }
}

// A switch decided in a data directory that is then reached by another path (the folder
// renamed, a stick mounted elsewhere) is still finished there; a journal of an earlier version,
// which names its targets in full, is still read.
TEST(FileSwitch, ASwitchIsFinishedWhenItsDirectoryWasRenamed) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString before = joinPath(tmp.path(), QStringLiteral("before"));
    const QString after = joinPath(tmp.path(), QStringLiteral("after"));
    ASSERT_TRUE(makeOwnerDir(joinPath(before, QStringLiteral("sub"))).ok());
    const QString a = joinPath(before, QStringLiteral("a"));
    const QString b = joinPath(before, QStringLiteral("sub/b"));
    ASSERT_TRUE(putFile(a, "old a") && putFile(b, "old b"));
    const pid_t child = ::fork();
    if (child == 0) {
        FileSwitch sw(switchJournalPath(before));
        bool ok = sw.stage(a, QByteArray("new a")).ok() && sw.stage(b, QByteArray("new b")).ok();
        QByteArray text = fileBytes(switchJournalPath(before));
        text.replace("\nstage\n", "\nswitch\n");
        ok = ok && writeFileAtomic(switchJournalPath(before), text).ok();
        ::kill(::getpid(), SIGKILL);
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child failed before the kill";
    ASSERT_EQ(::rename(QFile::encodeName(before).constData(), QFile::encodeName(after).constData()),
              0);

    const QString journal = switchJournalPath(after);
    QString done;
    const Status settled = completePendingSwitch(journal, &done);
    ASSERT_TRUE(settled.ok()) << qPrintable(settled.error());
    EXPECT_EQ(fileBytes(joinPath(after, QStringLiteral("a"))), "new a");
    EXPECT_EQ(fileBytes(joinPath(after, QStringLiteral("sub/b"))), "new b");
    EXPECT_FALSE(QFileInfo::exists(journal));

    // An earlier version's journal with full paths.
    const QString c = joinPath(after, QStringLiteral("c"));
    ASSERT_TRUE(putFile(c, "old c") && putFile(stagedPath(c), "new c"));
    ASSERT_TRUE(putFile(journal, "VQX-SWITCH 1\nswitch\n" + c.toUtf8() + "\n"));
    ASSERT_TRUE(completePendingSwitch(journal).ok());
    EXPECT_EQ(fileBytes(c), "new c");
    EXPECT_FALSE(QFileInfo::exists(journal));
}
