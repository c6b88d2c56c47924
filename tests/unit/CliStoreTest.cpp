#include "base/Module1.h"
#include "base/PasswordRecord.h"
#include "crypto/ModCrypt.h"
#include "fs/FileIo.h"
#include "ops/Import.h"
#include "ops/InitStore.h"
#include "ops/OpenStore.h"
#include "store/FolderList.h"
#include "store/Store.h"
#include "store/StoreFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sodium.h>

using namespace vqx;
using namespace vqx::ops;
using namespace vqx::transfer;

namespace {

const QString kPw = QStringLiteral("Open Sesame");

class CliStore : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        paths = AppPaths::forAppData(QString(), tmp.filePath("app"));
        ASSERT_TRUE(QDir().mkpath(paths.appDataDir));
        CryptSession session(crypt);
        ASSERT_TRUE(PasswordRecord::make(crypt, kPw, "123456789").writeFile(paths.passwordFile));
    }

    TransferData oneSet(QStringList folder) {
        TransferData d;
        TransferSet s;
        s.folder = std::move(folder);
        s.title = "T";
        s.password = "secret";
        d.sets.push_back(s);
        return d;
    }

    // The unlocked store the operations take, at `where` under the test's password.
    Store& at(const AppPaths& where) {
        unlocked.paths() = where;
        unlocked.password() = kPw;
        return unlocked;
    }

    QTemporaryDir tmp;
    AppPaths paths;
    Store unlocked;
    ModCrypt& crypt = unlocked.crypt();
};

} // namespace

TEST_F(CliStore, PasswordIsCheckedAgainstThePasswordFile) {
    struct Case {
        QString candidate;
        Unlock expected;
    };
    const Case cases[] = {
        {kPw, Unlock::Accepted},
        {TrimBlanks("  " + kPw + " "), Unlock::Accepted},
        {"open sesame", Unlock::Wrong}, // letter case counts
        {"", Unlock::Wrong},
    };
    for (const Case& c : cases)
        EXPECT_EQ(checkWindowPassword(paths, c.candidate, crypt).status, c.expected)
            << c.candidate.toStdString();

    // A file shorter than one record holds no password; a missing one neither. Without sets
    // the store only needs a password; beside sets, opening the program with any new text
    // must not be suggested: it takes only the password the sets were saved under.
    for (const bool withSets : {false, true}) {
        SCOPED_TRACE(withSets);
        if (withSets) {
            ASSERT_TRUE(importSets(at(paths), {"Work"}, oneSet({})).error.isEmpty());
        }
        const char* advice = withSets ? "sets saved under an earlier window password"
                                      : "create it with `vellumark-cli init`";
        ASSERT_TRUE(writeFileAtomic(paths.passwordFile, QByteArray(1023, ' ')));
        UnlockResult r = checkWindowPassword(paths, kPw, crypt);
        EXPECT_EQ(r.status, Unlock::NoPassword);
        EXPECT_TRUE(r.message.startsWith(paths.passwordFile + " holds no password record"))
            << r.message.toStdString();
        EXPECT_TRUE(r.message.contains(QLatin1String(advice))) << r.message.toStdString();
        ASSERT_TRUE(QFile::remove(paths.passwordFile));
        r = checkWindowPassword(paths, kPw, crypt);
        EXPECT_EQ(r.status, Unlock::NoPassword);
        EXPECT_TRUE(r.message.startsWith("no password file " + paths.passwordFile));
        EXPECT_TRUE(r.message.contains(QLatin1String(advice))) << r.message.toStdString();
    }
}

TEST_F(CliStore, ImportAppendsBehindTheRecordsAlreadyThere) {
    ASSERT_TRUE(importSets(at(paths), {}, oneSet({})).error.isEmpty());
    const QByteArray before = *readWholeFile(linksFilePath(paths.dataRoot));
    const ImportOutcome o = importSets(at(paths), {"Base"}, oneSet({}));
    ASSERT_TRUE(o.error.isEmpty()) << o.error.toStdString();
    ASSERT_TRUE(importSets(at(paths), {}, oneSet({"Sub"})).error.isEmpty());
    ASSERT_TRUE(importSets(at(paths), {}, oneSet({})).error.isEmpty());

    const QByteArray after = *readWholeFile(linksFilePath(paths.dataRoot));
    ASSERT_EQ(after.size(), 2 * LinksRecord::kSize);
    EXPECT_EQ(after.left(LinksRecord::kSize), before); // untouched, not re-encoded
    const FolderRecords base = readFolderRecords(unlocked, joinPath(paths.dataRoot, "Base"));
    ASSERT_EQ(base.records.size(), 1u);
    CryptSession session(crypt);
    EXPECT_EQ(base.records[0].title, QStringLiteral("T"));
    EXPECT_EQ(crypt.DecryptStr(base.records[0].passwordCipher, kPw), QStringLiteral("secret"));
    EXPECT_EQ(QFileInfo(linksFilePath(joinPath(paths.dataRoot, "Sub"))).permissions() & 0x0077,
              0); // owner only
}

// A sync tool (or the window on another machine) rewrites a folder's file while an import into
// it runs: the import adds its sets to the file as it is now, never to the file as it read it
// (which would drop the set added elsewhere and bring back the one removed there).
TEST_F(CliStore, AnImportWhileTheFolderFileChangesElsewhereAddsToItAsItIsNow) {
    const auto sets = [](std::initializer_list<const char*> titles) {
        TransferData d;
        for (const char* t : titles) {
            TransferSet s;
            s.folder = QStringList{QStringLiteral("Work")};
            s.title = QString::fromLatin1(t);
            s.url = QStringLiteral("https://%1.example/").arg(s.title);
            s.password = QStringLiteral("pw-") + s.title;
            d.sets.push_back(s);
        }
        return d;
    };
    // The compatible form's file is added to; the strong form's is sealed anew, whole.
    for (const bool strong : {false, true}) {
        SCOPED_TRACE(strong ? "strong" : "compatible");
        QTemporaryDir where;
        const AppPaths store = AppPaths::forAppData(QString(), where.filePath("app"));
        Store opened(store, kPw);
        ModCrypt& crypt = opened.crypt();
        if (strong) {
            const KdfParams fast{crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};
            ASSERT_TRUE(createStrongStore(store, kPw, &fast));
        } else {
            ASSERT_TRUE(QDir().mkpath(store.appDataDir));
            CryptSession session(crypt);
            ASSERT_TRUE(
                PasswordRecord::make(crypt, kPw, "123456789").writeFile(store.passwordFile));
        }
        ASSERT_EQ(checkWindowPassword(store, kPw, crypt).status, Unlock::Accepted);
        ASSERT_EQ(crypt.strong(), strong);
        ASSERT_TRUE(importSets(opened, {}, sets({"A", "B"})).error.isEmpty());
        const QString work = joinPath(store.dataRoot, QStringLiteral("Work"));
        const QString file = linksFilePath(work);
        const auto titles = [&] {
            QStringList out;
            for (const LinksRecord& r : readFolderRecords(opened, work).records)
                out << r.title;
            return out;
        };
        int changes = 0;
        // Elsewhere, once the import has read the file: B removed, C added, the new file
        // renamed over the old one.
        const auto elsewhere = [&](int done, int total) {
            if (done != total || changes++ > 0)
                return;
            std::vector<LinksRecord> records = readFolderRecords(opened, work).records;
            ASSERT_EQ(records.size(), 2u);
            records[1].title = QStringLiteral("C");
            records[1].url = QStringLiteral("https://C.example/");
            QByteArray bytes;
            if (strong) {
                auto sealed = encodeStrongFolder(
                    records.size(), [&records](size_t i) { return records[i]; }, crypt);
                ASSERT_TRUE(sealed);
                bytes = *sealed;
            } else {
                CryptSession session(crypt);
                for (const LinksRecord& r : records)
                    bytes += encodeLinksRecord(r, crypt, kPw);
            }
            ASSERT_TRUE(writeFileAtomic(file, bytes).ok());
        };
        const ImportOutcome o = importSets(opened, {}, sets({"N1", "N2"}), elsewhere);
        ASSERT_TRUE(o.error.isEmpty()) << o.error.toStdString();
        EXPECT_EQ(changes, 1);
        EXPECT_EQ(o.changedMeanwhile, QStringList{file});
        EXPECT_EQ(titles(), (QStringList{"A", "C", "N1", "N2"}));
        EXPECT_FALSE(QFileInfo::exists(switchJournalPath(store.appDataDir)));
        const std::vector<LinksRecord> after = readFolderRecords(opened, work).records;
        ASSERT_EQ(after.size(), 4u);
        CryptSession session(crypt);
        EXPECT_EQ(crypt.DecryptStr(after[3].passwordCipher, kPw), QStringLiteral("pw-N2"));
    }
}

TEST_F(CliStore, ImportNeverWritesThroughALinkOrIntoADamagedFile) {
    QTemporaryDir outside;
    ASSERT_TRUE(QDir().mkpath(paths.dataRoot));
    ASSERT_TRUE(QFile::link(outside.path(), joinPath(paths.dataRoot, "Away")));
    ImportOutcome o = importSets(at(paths), {}, oneSet({"Away", "x"}));
    EXPECT_TRUE(o.error.startsWith("refused:")) << o.error.toStdString();
    EXPECT_TRUE(QDir(outside.path()).isEmpty());

    // A bad folder late in the file stops the import before the first write.
    TransferData d = oneSet({"Fine"});
    d.sets.push_back(oneSet({"Away"}).sets[0]);
    o = importSets(at(paths), {}, d);
    EXPECT_FALSE(o.error.isEmpty());
    EXPECT_FALSE(o.pending);
    EXPECT_FALSE(QFileInfo::exists(joinPath(paths.dataRoot, "Fine")));

    const QByteArray damaged(LinksRecord::kSize + 10, ' ');
    ASSERT_TRUE(writeFileAtomic(linksFilePath(paths.dataRoot), damaged));
    o = importSets(at(paths), {}, oneSet({}));
    EXPECT_TRUE(o.error.contains("damaged")) << o.error.toStdString();
    EXPECT_EQ(*readWholeFile(linksFilePath(paths.dataRoot)), damaged);
}

TEST_F(CliStore, ReadingReportsDamageAndChangesNothing) {
    ASSERT_TRUE(importSets(at(paths), {}, oneSet({})).error.isEmpty());
    const QString file = linksFilePath(paths.dataRoot);
    QByteArray bytes = *readWholeFile(file);
    bytes.append(bytes.left(100));    // a trailing part
    bytes.replace(0, 9, "abcdefghi"); // a title prefix that is no number
    ASSERT_TRUE(writeFileAtomic(file, bytes));
    FolderRecords f = readFolderRecords(unlocked, paths.dataRoot);
    EXPECT_EQ(f.records.size(), 1u);
    EXPECT_EQ(f.problems.size(), 2);

    ASSERT_TRUE(writeFileAtomic(file, {}));
    f = readFolderRecords(unlocked, paths.dataRoot);
    EXPECT_EQ(f.problems.size(), 1);
    EXPECT_TRUE(QFileInfo::exists(file)); // inspection leaves even an empty file alone
}

// A folder named like the links file would stand where its parent's sets belong.
TEST_F(CliStore, FolderNamesFollowTheStoresRule) {
    const struct {
        QString path;
        const char* reason; // "": accepted
    } cases[] = {
        {"New/Old", ""},
        {"New/VelURL.dab", "is the name of a folder's address file."},
        {"velurl.dab", "is the name of a folder's address file."},
        {"New/  ", "The name is only blanks."},
        {"New/a\tb", "The name holds a control character."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        QStringList names;
        QString error;
        EXPECT_EQ(splitFolderPath(c.path, names, error), *c.reason == '\0');
        if (*c.reason == '\0') {
            EXPECT_EQ(names, c.path.split('/'));
        } else {
            EXPECT_TRUE(error.endsWith(QLatin1String(c.reason))) << error.toStdString();
        }
    }
    // A set whose folder names the links file is refused before anything is written.
    const ImportOutcome o = importSets(at(paths), {"New"}, oneSet({"VelURL.dab"}));
    EXPECT_TRUE(o.error.startsWith("refused:")) << o.error.toStdString();
    EXPECT_FALSE(o.pending);
    EXPECT_FALSE(QFileInfo::exists(joinPath(paths.dataRoot, "New")));
}

// A folder named like a file of the store (the key file in the data root would make the store
// look strong and unopenable): refused in any letter case, by the folder path of a file and by
// the import itself, before anything is written.
TEST_F(CliStore, ImportRefusesFoldersNamedLikeTheStoresOwnFiles) {
    const QString own[] = {"VelKey.dab",      "velkey.DAB",        "VELFIL.INI", "VelSetts.ini",
                           "velswitch.jnl",   "MOVEDSETS",         "tempcopy",   ".velurl.dab.new",
                           ".VelKey.dab.NEW", ".vellumark-QX.lock"};
    for (const QString& name : own) {
        SCOPED_TRACE(name.toStdString());
        QStringList names;
        QString error;
        EXPECT_FALSE(splitFolderPath("Work/" + name, names, error));
        EXPECT_TRUE(
            error.endsWith(QLatin1String("is a name Vellumark QX keeps for its own files.")))
            << error.toStdString();
        EXPECT_FALSE(isSafeFolderName(name));
        for (const auto& [base, folder] : {std::pair{QStringList{}, QStringList{name}},
                                           std::pair{QStringList{name}, QStringList{"A"}}}) {
            const ImportOutcome o = importSets(at(paths), base, oneSet(folder));
            EXPECT_TRUE(o.error.startsWith("refused:")) << o.error.toStdString();
            EXPECT_FALSE(o.pending);
        }
        EXPECT_FALSE(present(joinPath(paths.dataRoot, name)));
    }
    // An ordinary name goes in.
    const ImportOutcome o = importSets(at(paths), {}, oneSet({"VelKey"}));
    EXPECT_TRUE(o.error.isEmpty()) << o.error.toStdString();
    EXPECT_TRUE(QFileInfo(joinPath(paths.dataRoot, "VelKey")).isDir());
}

TEST_F(CliStore, ImportRefusesAPathTooLongBeforeWritingAnything) {
    // Each name fits, the whole path does not: refused with the rest of the file, not at mkdir.
    QStringList deep;
    for (int k = 0; k < 17; ++k)
        deep << QString(250, QChar('a' + k));
    TransferData d = oneSet({"Early"});
    d.sets.push_back(oneSet(deep).sets[0]);
    const ImportOutcome o = importSets(at(paths), {}, d);
    EXPECT_TRUE(o.error.contains("too long")) << o.error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(paths.dataRoot));
}

TEST_F(CliStore, AFailedImportLeavesEveryFolderAsItWas) {
    ASSERT_TRUE(importSets(at(paths), {}, oneSet({})).error.isEmpty());
    ASSERT_TRUE(importSets(at(paths), {}, oneSet({"Blocked"})).error.isEmpty());
    const QByteArray root = *readWholeFile(linksFilePath(paths.dataRoot));
    const QByteArray blocked = *readWholeFile(linksFilePath(joinPath(paths.dataRoot, "Blocked")));
    // A directory where Blocked's new file must be written makes its write fail after the
    // root's and a new folder's files were written.
    const QString obstacle = stagedPath(linksFilePath(joinPath(paths.dataRoot, "Blocked")));
    ASSERT_TRUE(QDir().mkpath(joinPath(obstacle, "x")));

    TransferData d = oneSet({});
    d.sets.push_back(oneSet({"New", "Deep"}).sets[0]);
    d.sets.push_back(oneSet({"Blocked"}).sets[0]);
    const ImportOutcome o = importSets(at(paths), {}, d);
    EXPECT_TRUE(o.error.contains("Blocked")) << o.error.toStdString();
    EXPECT_FALSE(o.pending);
    EXPECT_EQ(*readWholeFile(linksFilePath(paths.dataRoot)), root);
    EXPECT_EQ(*readWholeFile(linksFilePath(joinPath(paths.dataRoot, "Blocked"))), blocked);
    EXPECT_FALSE(QFileInfo::exists(joinPath(paths.dataRoot, "New"))); // made, then removed
    EXPECT_FALSE(QFileInfo::exists(stagedPath(linksFilePath(paths.dataRoot))));
    EXPECT_FALSE(QFileInfo::exists(switchJournalPath(paths.appDataDir)));

    // With the obstacle gone the same import goes through, every folder at once.
    ASSERT_TRUE(QDir(obstacle).removeRecursively());
    const ImportOutcome again = importSets(at(paths), {}, d);
    ASSERT_TRUE(again.error.isEmpty()) << again.error.toStdString();
    EXPECT_EQ(again.sets, 3);
    EXPECT_EQ(again.folders, 3);
    EXPECT_EQ(readWholeFile(linksFilePath(paths.dataRoot))->size(), 2 * LinksRecord::kSize);
    EXPECT_EQ(readFolderRecords(unlocked, joinPath(paths.dataRoot, "New/Deep")).records.size(), 1u);
    EXPECT_FALSE(QFileInfo::exists(switchJournalPath(paths.appDataDir)));
}
