// Re-encryption of a whole file set: every set reads the same under the new password, the
// password file opens with it and keeps its check value, refusals and failures change nothing.

#include "StoreFixtures.h"

#include "backup/FileSets.h"
#include "backup/Reencrypt.h"
#include "base/Module1.h"
#include "base/PasswordRecord.h"
#include "crypto/ModCrypt.h"
#include "fs/FileIo.h"
#include "fs/Paths.h"
#include "store/FolderList.h"
#include "store/LinksRecord.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace vqx;
using vqx::test::fileBytes;
using vqx::test::putFile;

namespace {

const QString kOld = QStringLiteral("Old Secret");
const QString kNew = QStringLiteral("Neu-Geheimnis é");

// Every file below a directory (hidden ones too) with its bytes.
std::map<QString, QByteArray> snapshot(const QString& dir) {
    // Keys are paths relative to dir, so the full-disk test can rebuild the same tree under
    // another base and compare snapshots taken there.
    std::map<QString, QByteArray> out;
    // Hidden and System let dot-named files and folders into the walk, so leftover staged copies
    // cannot hide from a comparison. Only files are listed, so an empty directory never shows.
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        out[QDir(dir).relativeFilePath(path)] = fileBytes(path);
    }
    return out;
}

// What a set shows: its fields in clear, the password decrypted.
using Shown = std::vector<QString>;

// A file set with nested folders, several sets each (one with an empty password), under kOld.
struct Store {
    // tmp owns the whole tree and deletes it with the Store. Every other path is built under base,
    // its path.
    QTemporaryDir tmp;
    QString base;
    ModCrypt crypt;
    QString dataRoot;
    // folders[0] is the data root. The constructor gives no links file to folders[4] ("Empty"),
    // and ".dot" puts one file under a dot-named folder.
    QStringList folders;

    explicit Store(const QString& password = kOld) {
        base = tmp.path();
        dataRoot = joinPath(base, kDataRootName);
        folders = {dataRoot, joinPath(dataRoot, QStringLiteral("Banks")),
                   joinPath(dataRoot, QStringLiteral("Banks/Old")),
                   joinPath(dataRoot, QStringLiteral(".dot")),
                   joinPath(dataRoot, QStringLiteral("Empty"))};
        for (const QString& f : folders)
            QDir().mkpath(f);
        // The session covers every use of crypt during the build. read and opensWith each open
        // their own in the same way.
        CryptSession session(crypt);
        // The check value is written under the same password as the records. opensWith later
        // decrypts it to prove the value survived re-encryption.
        EXPECT_TRUE(
            PasswordRecord::make(crypt, password, kDefaultCheck).writeFile(passwordFile()).ok());
        // Only folders 0 to 3 get a links file, each with three records, so the "Empty" folder
        // never has one.
        for (int f = 0; f < 4; ++f) {
            QByteArray bytes;
            for (int n = 0; n < 3; ++n) {
                LinksRecord r;
                r.title = QStringLiteral("Site %1-%2 ü").arg(f).arg(n);
                r.url = QStringLiteral("https://s%1-%2.example/login").arg(f).arg(n);
                r.username = QStringLiteral("user%1").arg(n);
                r.method = kAutoEnter;
                // For n == 1 the cipher stays empty, so the second record of every file is the set
                // with an empty password.
                r.passwordCipher =
                    n == 1 ? QString()
                           : crypt.EncryptStr(QStringLiteral("pw%1%2").arg(f, n), password);
                r.userBox = QStringLiteral("login");
                r.passId = QStringLiteral("pass");
                // Records are appended back to back in order n = 0, 1, 2, which is how read walks
                // them.
                bytes += encodeLinksRecord(r, crypt, password);
            }
            putFile(linksFilePath(folders[f]), bytes);
        }
    }
    QString passwordFile() const { return joinPath(base, kPasswordFileName); }
    QString journal() const { return switchJournalPath(base); }

    // Every set of every folder as it reads under `password`.
    std::map<QString, std::vector<Shown>> read(const QString& password) {
        std::map<QString, std::vector<Shown>> out;
        CryptSession session(crypt);
        for (const QString& f : folders) {
            const QByteArray bytes = fileBytes(linksFilePath(f));
            // Only whole records are read. For a file of 3 × kSize + 100 bytes, k takes 0, kSize
            // and 2 × kSize, and the 100 trailing bytes are skipped. A folder with no bytes never
            // creates its key.
            for (qsizetype k = 0; k + LinksRecord::kSize <= bytes.size(); k += LinksRecord::kSize) {
                const LinksRecord r = decodeLinksRecord(bytes.constData() + k, crypt, password);
                out[f].push_back({r.title, r.url, r.username, QString::number(r.method),
                                  crypt.DecryptStr(r.passwordCipher, password), r.userBox, r.passId,
                                  r.damage.join(QLatin1Char(';'))});
            }
        }
        return out;
    }
    bool opensWith(const QString& password, QString* check = nullptr) {
        const auto rec = PasswordRecord::readFile(passwordFile());
        // The result is tested on two levels: either the file could not be read, or it was read
        // but holds no record. Both count as "does not open".
        if (!rec || !rec->has_value())
            return false;
        CryptSession session(crypt);
        if (check)
            *check = crypt.DecryptStr((**rec).valueCipher, password);
        return (**rec).opensWith(crypt, password);
    }
    Status reencrypt(const QString& from, const QString& to, QStringList* notes = nullptr) {
        // The journal path comes from switchJournalPath(base), the same call the full-disk test
        // makes directly on its own base.
        return reencryptTree(base, journal(), crypt, from, to, notes);
    }
    static inline const QString kDefaultCheck = QStringLiteral("123456789");
};

} // namespace

TEST(Reencrypt, EverySetReadsTheSameUnderTheNewPassword) {
    Store s;
    const auto before = s.read(kOld);
    // Four keys mean folders 0 to 3; the "Empty" folder contributes no records and so no key.
    ASSERT_EQ(before.size(), 4u);
    QStringList notes;
    // On failure the notes are printed, since they carry the run's own account of each file.
    ASSERT_TRUE(s.reencrypt(kOld, kNew, &notes)) << notes.join('\n').toStdString();
    EXPECT_TRUE(notes.isEmpty()) << notes.join('\n').toStdString();
    // Whole sets are compared, the decrypted passwords and damage notes included, so any changed
    // field or reordered record fails.
    EXPECT_EQ(s.read(kNew), before);
    QString check;
    EXPECT_TRUE(s.opensWith(kNew, &check));
    EXPECT_EQ(check, Store::kDefaultCheck);
    EXPECT_FALSE(s.opensWith(kOld));
    // Nothing left beside the files: no staged copies, no journal.
    for (const auto& [path, bytes] : snapshot(s.base))
        EXPECT_FALSE(QFileInfo(path).fileName().startsWith('.')) << path.toStdString();
    // The empty password keeps its empty field.
    const QByteArray root = fileBytes(linksFilePath(s.dataRoot));
    // The offset lies inside the second record of the root file, the n == 1 set that was written
    // with no password cipher.
    EXPECT_EQ(root.mid(LinksRecord::kSize + 3072, 9), QByteArray("000000000"));
}

TEST(Reencrypt, TheSamePasswordRewritesIdenticalFiles) {
    Store s;
    const auto before = snapshot(s.base);
    // The whole tree must be byte-identical afterwards, password file included, so a run under an
    // unchanged password must write every file exactly as it was and leave nothing extra.
    ASSERT_TRUE(s.reencrypt(kOld, kOld));
    EXPECT_EQ(snapshot(s.base), before);
}

TEST(Reencrypt, DamagedRecordsAreNamedAndReadAsBefore) {
    Store s;
    const QString file = linksFilePath(s.folders[1]);
    QByteArray bytes = fileBytes(file);
    // Both corruptions are written under kOld before the "before" read. Their damage text
    // therefore ends up in the Shown rows, and re-encryption must reproduce it unchanged.
    bytes.replace(LinksRecord::kSize + 512, 9, "00000x012");   // record 2: the URL's prefix
    bytes.replace(2 * LinksRecord::kSize + 0, 9, "999999999"); // record 3: the title's prefix
    // This tail is shorter than kSize, so read skips it. Re-encryption must still carry it over.
    bytes += QByteArray(100, 'z');                             // a part that is no record
    putFile(file, bytes);
    const auto before = s.read(kOld);
    QStringList notes;
    ASSERT_TRUE(s.reencrypt(kOld, kNew, &notes));
    EXPECT_EQ(s.read(kNew), before);
    // The last 100 bytes of the rewritten file must be the untouched tail.
    EXPECT_EQ(fileBytes(file).right(100), QByteArray(100, 'z'));
    const QString all = notes.join('\n');
    // Notes count records from one: "record 2" is the record at offset kSize, where the URL prefix
    // was overwritten.
    EXPECT_TRUE(all.contains(QStringLiteral("record 2: the URL's length prefix is damaged")))
        << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("record 3: the title's length prefix is damaged")))
        << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("100 bytes after record 3"))) << all.toStdString();
}

TEST(Reencrypt, RefusalsChangeNothing) {
    // reason is a piece of text that must appear in the refusal's error. prepare damages a fresh
    // Store before the run.
    struct Case {
        const char* what;
        std::function<void(Store&)> prepare;
        QString oldPassword, newPassword;
        const char* reason;
    };
    const Case cases[] = {
        {"wrong old password", [](Store&) {}, QStringLiteral("old secret"), kNew, "does not open"},
        {"no password file", [](Store& s) { QFile::remove(s.passwordFile()); }, kOld, kNew,
         "no password file"},
        {"password file without a record",
         [](Store& s) { putFile(s.passwordFile(), QByteArray(100, ' ')); }, kOld, kNew,
         "holds no password"},
        {"empty new password", [](Store&) {}, kOld, QString(), "must not be empty"},
        {"new password outside the code page", [](Store&) {}, kOld, QStringLiteral("пароль"),
         "Windows-1252"},
        {"new password too long", [](Store&) {}, kOld, QString(600, 'a'), "longer than"},
        {"links file that is a link",
         [](Store& s) {
             // folders[4] has no links file, so the symbolic link becomes its only one and points
             // at the root folder's links file.
             const QString l = linksFilePath(s.folders[4]);
             QFile::link(linksFilePath(s.folders[0]), l);
         },
         kOld, kNew, "not a plain file"},
        {"data root that is a link",
         [](Store& s) {
             // After the rename, the data root path is a symbolic link to the moved tree, so every
             // file is still reachable through it.
             QDir().rename(s.dataRoot, joinPath(s.base, QStringLiteral("elsewhere")));
             QFile::link(joinPath(s.base, QStringLiteral("elsewhere")), s.dataRoot);
         },
         kOld, kNew, "symbolic link"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case builds its own Store, so one case's preparation never reaches another.
        Store s;
        c.prepare(s);
        // The snapshot is taken after prepare, so the prepared damage is part of what must stay
        // unchanged.
        const auto before = snapshot(s.base);
        const Status r = s.reencrypt(c.oldPassword, c.newPassword);
        ASSERT_FALSE(r);
        EXPECT_TRUE(r.error().contains(QLatin1String(c.reason))) << r.error().toStdString();
        // The snapshot includes hidden files, so a refusal may leave neither a journal nor staged
        // copies behind.
        EXPECT_EQ(snapshot(s.base), before);
    }
}

TEST(Reencrypt, TheJournalRenamesThePasswordFileLast) {
    Store s;
    // Driving the run by hand exposes each phase: start writes the journal, step is called until
    // finished, then commit.
    StoreReencryption change(s.base, s.journal());
    ASSERT_TRUE(change.start(s.crypt, kOld, kNew));
    // Total is five: the four links files plus the password file.
    EXPECT_EQ(change.total(), 5); // four links files and the password file
    // trimmed drops the final newline, so last() is the last entry. ASSERT_GE guards the lines[2]
    // read below.
    const QList<QByteArray> lines = fileBytes(s.journal()).trimmed().split('\n');
    ASSERT_GE(lines.size(), 3);
    // Named relative to the journal's directory.
    EXPECT_EQ(lines.last(), QFile::encodeName(kPasswordFileName));
    // Links files breadth-first: the data root before its folders.
    EXPECT_EQ(lines[2], QFile::encodeName(joinPath(kDataRootName, kLinksFileName)));
    // Every step must succeed. done() equalling total() shows all five files were handled before
    // commit.
    while (!change.finished())
        ASSERT_TRUE(change.step());
    EXPECT_EQ(change.done(), change.total());
    // Only after commit does the password file open with kNew.
    ASSERT_TRUE(change.commit());
    EXPECT_TRUE(s.opensWith(kNew));
}

TEST(Reencrypt, AnAbandonedRunLeavesTheOldSet) {
    Store s;
    const auto before = snapshot(s.base);
    {
        // The scope ends after two successful steps without commit, so only the destructor runs on
        // the unfinished run.
        StoreReencryption change(s.base, s.journal());
        ASSERT_TRUE(change.start(s.crypt, kOld, kNew));
        ASSERT_TRUE(change.step());
        ASSERT_TRUE(change.step());
    } // the window was closed part-way
    // Equality over a snapshot with hidden files means the journal and anything staged were
    // removed as well.
    EXPECT_EQ(snapshot(s.base), before);
}

TEST(Reencrypt, AFullDiskLeavesTheOldSet) {
    QTemporaryDir mountPoint;
    ASSERT_TRUE(mountPoint.isValid());
    // 256 * 1024 is 262144 bytes. If it cannot be mounted, ok() is false and the size limit below
    // takes its place.
    test::SmallFileSystem small(mountPoint.path(), 256 * 1024);
    // s is declared after small, so the Store and its temporary tree are destroyed before the
    // small file system.
    std::optional<Store> s;
    s.emplace();
    QString base = s->base;
    // Without a mount, base stays the Store's own directory.
    if (small.ok()) {
        // The store on a small file system of its own, then every free byte taken.
        const auto files = snapshot(s->base);
        base = mountPoint.path();
        // Relative keys recreate each folder under the mount point before the file is written.
        for (const auto& [path, bytes] : files) {
            QDir().mkpath(QFileInfo(joinPath(base, path)).absolutePath());
            ASSERT_TRUE(putFile(joinPath(base, path), bytes));
        }
        ASSERT_TRUE(small.fill());
        // Room for the journal, not for a links file: the failure comes while staging.
        QFile filler(joinPath(base, QStringLiteral("filler")));
        // Shrinking the filler by 8192 bytes frees exactly that much space on the otherwise full
        // file system.
        ASSERT_TRUE(filler.resize(filler.size() - 8192));
    }
    const auto before = snapshot(base);
    Status r;
    {
        // Without a mount, files may not grow past the first links file's size.
        std::optional<test::FileSizeLimit> limit;
        // Each links file holds three records, so a staged copy needs more than the kSize limit
        // allows and its write fails.
        if (!small.ok())
            limit.emplace(LinksRecord::kSize);
        // The call is made directly because base may be the mount point rather than s->base.
        r = reencryptTree(base, switchJournalPath(base), s->crypt, kOld, kNew);
    }
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().contains(
        QLatin1String(small.ok() ? "No space left on device" : "File too large")))
        << r.error().toStdString();
    EXPECT_EQ(snapshot(base), before);
}

TEST(FileSets, DiscardingTheUndoSetRemovesItsPasswordFileAndDataRoot) {
    QTemporaryDir tmp;
    const QString undo = undoDirOf(tmp.path());
    // The undo set gets a nested tree and its own password file. The current password file beside
    // it must survive the discard.
    QDir().mkpath(joinPath(undo, QStringLiteral("Vellumark QX/A/B")));
    putFile(joinPath(undo, kPasswordFileName), "x");
    putFile(joinPath(undo, QStringLiteral("Vellumark QX/A/VelURL.dab")), "x");
    putFile(joinPath(tmp.path(), kPasswordFileName), "current");
    ASSERT_TRUE(discardUndoSet(tmp.path()));
    EXPECT_FALSE(QFileInfo::exists(joinPath(undo, kPasswordFileName)));
    EXPECT_FALSE(QFileInfo::exists(joinPath(undo, kDataRootName)));
    EXPECT_EQ(fileBytes(joinPath(tmp.path(), kPasswordFileName)), QByteArray("current"));
    // A second discard, with nothing left to remove, still succeeds.
    EXPECT_TRUE(discardUndoSet(tmp.path())); // nothing left to do
}

TEST(FileSets, BackupFileCountCountsThePasswordFileAndTheRootLinksFile) {
    QTemporaryDir tmp;
    const QString b = tmp.path();
    // An empty path, a missing directory and an empty directory all count zero.
    EXPECT_EQ(backupFileCount(QString()), 0);
    EXPECT_EQ(backupFileCount(joinPath(b, QStringLiteral("missing"))), 0);
    EXPECT_EQ(backupFileCount(b), 0);
    putFile(joinPath(b, kPasswordFileName), "x");
    EXPECT_EQ(backupFileCount(b), 1);
    QDir().mkpath(joinPath(b, kDataRootName));
    putFile(joinPath(joinPath(b, kDataRootName), kLinksFileName), "x");
    EXPECT_EQ(backupFileCount(b), 2);
}
