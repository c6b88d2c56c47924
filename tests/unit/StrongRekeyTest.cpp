// A strong store's password change makes a new store key and seals everything of the store
// anew under it in one switch: the folders' links files, this store's conflict copies, moved
// sets waiting and a folder staged to be pasted. Real files; the core routine and the real
// vellumark-cli.
#include "crypto/ModCrypt.h"
#include "crypto/StrongKey.h"
#include "fs/FileIo.h"
#include "fs/Paths.h"
#include "ops/Convert.h"
#include "ops/InitStore.h"
#include "ops/OpenStore.h"
#include "store/FolderList.h"
#include "store/FolderStaging.h"
#include "store/ListEdit.h"
#include "store/MovedSets.h"
#include "store/Store.h"
#include "store/StrongLinks.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sodium.h>

#include <optional>

using namespace vqx;

namespace {

const QString kPw = QStringLiteral("Open Sesame");
const QString kNewPw = QStringLiteral("Close Sesame");
const KdfParams kFast{crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};
const QString kConflict = QStringLiteral("VelURL.sync-conflict-20240101-120000-ABCDEFG.dab");

// The key a key file holds under `password`, in a cipher of its own.
bool openWith(ModCrypt& crypt, const QString& keyFile, const QString& password) {
    const auto bytes = readWholeFile(keyFile);
    if (!bytes)
        return false;
    KeyOpen opened = openKeyFile(*bytes, password);
    if (!opened.ok())
        return false;
    crypt.setStrongStore(std::move(opened.storeKey), opened.info);
    return true;
}

// Each set of a strong links file as "title=password"; nothing when the file is not sound under
// the key `crypt` holds.
std::optional<QStringList> setsIn(const QString& file, ModCrypt& crypt) {
    const auto bytes = readWholeFile(file);
    if (!bytes)
        return std::nullopt;
    QStringList out;
    CryptSession session(crypt);
    const StrongLinksOpen opened = decodeStrongFolder(*bytes, crypt, [&](quint32, LinksRecord&& r) {
        out << r.title + QLatin1Char('=') + crypt.DecryptStr(r.passwordCipher, kPw);
    });
    if (!opened.sound())
        return std::nullopt;
    return out;
}

// Every file below `dir` with its bytes.
QMap<QString, QByteArray> filesBelow(const QString& dir) {
    QMap<QString, QByteArray> out;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        out.insert(path, readWholeFile(path).value());
    }
    return out;
}

// A strong store: two sets in the root, two in "Mail", one in "Shops/Books"; a conflict copy of
// this store beside Mail's file and one of another store in the root; the root's second set
// moved and waiting to be pasted; "Shops" copied to be pasted.
class StrongRekey : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        paths = AppPaths::forAppData(QString(), tmp.filePath("app"));
        ASSERT_TRUE(ops::createStrongStore(paths, kPw, &kFast));
        store.paths() = paths;
        ASSERT_EQ(ops::openStore(store, kPw).status, ops::Unlock::Accepted);
        write(paths.dataRoot, {"Bank", "Moved"});
        write(dir("Mail"), {"Mail 1", "Mail 2"});
        write(dir("Shops/Books"), {"Books"});
        // This store's conflict copy: Mail's file as another machine wrote it.
        write(dir("Elsewhere"), {"Mail from elsewhere"});
        ASSERT_TRUE(
            QFile::rename(linksFilePath(dir("Elsewhere")), joinPath(dir("Mail"), kConflict)));
        ASSERT_TRUE(QDir(dir("Elsewhere")).removeRecursively());
        {
            // Another store's conflict copy: never opened with this key, left as it is.
            const AppPaths other = AppPaths::forAppData(QString(), tmp.filePath("other"));
            ASSERT_TRUE(ops::createStrongStore(other, kPw, &kFast));
            ModCrypt otherCrypt;
            ASSERT_TRUE(openWith(otherCrypt, keyFilePath(other.dataRoot), kPw));
            write(other.dataRoot, {"Foreign"}, &otherCrypt);
            ASSERT_TRUE(QFile::copy(linksFilePath(other.dataRoot), foreignCopy()));
        }
        std::vector<ListRow> rows = loadFolderList(paths.dataRoot, crypt, kPw, false).rows;
        const std::vector<CopiedSet> moved = copySets(rows, {1});
        removeRows(rows, {1});
        ASSERT_TRUE(stageMovedSets(paths, paths.dataRoot, rows, moved, crypt, kPw));
        ASSERT_TRUE(stageFolderCopy(paths, dir("Shops")).ok());
        ASSERT_TRUE(hasMovedSets(paths));
    }

    QString dir(const QString& names) const { return joinPath(paths.dataRoot, names); }
    QString keyFile() const { return keyFilePath(paths.dataRoot); }
    QString foreignCopy() const {
        return joinPath(paths.dataRoot, QStringLiteral("VelURL (Host's conflicted copy).dab"));
    }
    QString stagedBooks() const {
        return linksFilePath(joinPath(folderStagingDir(paths), QStringLiteral("Shops/Books")));
    }
    // The sealed files of the store that the change is to seal anew, with the sets each holds.
    QMap<QString, QStringList> expected() const {
        return {{linksFilePath(paths.dataRoot), {QStringLiteral("Bank=pw-Bank")}},
                {linksFilePath(dir("Mail")),
                 {QStringLiteral("Mail 1=pw-Mail 1"), QStringLiteral("Mail 2=pw-Mail 2")}},
                {linksFilePath(dir("Shops/Books")), {QStringLiteral("Books=pw-Books")}},
                {joinPath(dir("Mail"), kConflict),
                 {QStringLiteral("Mail from elsewhere=pw-Mail from elsewhere")}},
                {linksFilePath(movedSetsDir(paths)), {QStringLiteral("Moved=pw-Moved")}},
                {stagedBooks(), {QStringLiteral("Books=pw-Books")}}};
    }

    void write(const QString& folder, std::initializer_list<const char*> titles,
               ModCrypt* with = nullptr) {
        ModCrypt& c = with ? *with : crypt;
        ASSERT_TRUE(QDir().mkpath(folder));
        std::vector<ListRow> rows;
        CryptSession session(c);
        for (const char* title : titles) {
            LinksRecord r;
            r.title = QString::fromUtf8(title);
            r.url = QStringLiteral("https://example.org/");
            r.passwordCipher = c.EncryptStr(QStringLiteral("pw-") + r.title, kPw);
            rows.push_back(rowFromRecord(r, QString::number(rows.size() + 1), false));
        }
        ASSERT_TRUE(saveFolderList(folder, rows, c, kPw));
    }

    // The real tool on the store; the lines go to its standard input.
    struct Run {
        int code = -1;
        QByteArray out, err;
    };
    Run cli(const QStringList& args, const QStringList& lines) const {
        QProcess p;
        p.start(QStringLiteral(VQX_CLI_PATH),
                QStringList{QStringLiteral("--data-dir"), paths.appDataDir,
                            QStringLiteral("--password-stdin")} +
                    args);
        EXPECT_TRUE(p.waitForStarted());
        for (const QString& l : lines)
            p.write((l + QLatin1Char('\n')).toUtf8());
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(120000));
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                p.readAllStandardOutput(), p.readAllStandardError()};
    }

    QTemporaryDir tmp;
    AppPaths paths;
    Store store;                     // unlocked with the old password
    ModCrypt& crypt = store.crypt(); // the old key
};

} // namespace

// Every file of the store sealed under the old key is sealed under the new one with the same
// sets; only the new password opens the new key file; the old key file and the old password
// open none of the new files (the point of the change); another store's conflict copy is left
// as it is and named; nothing staged is left behind.
TEST_F(StrongRekey, EveryFileOfTheStoreIsSealedAnewUnderANewKey) {
    for (const auto& [file, sets] : expected().asKeyValueRange())
        ASSERT_EQ(setsIn(file, crypt), sets) << file.toStdString();
    const QByteArray oldKeyFile = *readWholeFile(keyFile());
    const QByteArray foreign = *readWholeFile(foreignCopy());
    QList<int> steps;
    ops::StrongPasswordChange done = ops::rekeyStrongStore(
        store, kNewPw, &kFast, [&steps](int step, int total) { steps << step << total; });
    ASSERT_TRUE(done.changed) << done.error.toStdString();
    EXPECT_FALSE(done.pending);
    EXPECT_EQ(done.folders, 3);
    EXPECT_EQ(done.others, 3);
    EXPECT_EQ(done.sets, 7);
    EXPECT_EQ(steps.size(), 2 * 12);
    EXPECT_EQ(steps.mid(steps.size() - 2), (QList<int>{12, 12}));
    ASSERT_EQ(done.notes.size(), 1);
    EXPECT_TRUE(done.notes[0].contains(foreignCopy())) << done.notes[0].toStdString();
    EXPECT_EQ(*readWholeFile(foreignCopy()), foreign);

    ModCrypt fresh, byOldPassword;
    EXPECT_FALSE(openWith(fresh, keyFile(), kPw));
    ASSERT_TRUE(openWith(fresh, keyFile(), kNewPw));
    EXPECT_NE(strongStoreId(fresh), strongStoreId(crypt)); // the id stands for the key
    ASSERT_EQ(done.storeKey.size(), fresh.strongKey().size());
    EXPECT_EQ(
        0, sodium_memcmp(done.storeKey.data(), fresh.strongKey().data(), fresh.strongKey().size()));
    const QString oldCopy = tmp.filePath("old-key.dab");
    ASSERT_TRUE(writeFileAtomic(oldCopy, oldKeyFile));
    ASSERT_TRUE(openWith(byOldPassword, oldCopy, kPw));
    for (const auto& [file, sets] : expected().asKeyValueRange()) {
        EXPECT_EQ(setsIn(file, fresh), sets) << file.toStdString();
        const StrongLinksOpen old =
            decodeStrongLinks(*readWholeFile(file), byOldPassword.strongKey(),
                              byOldPassword.strongInfo(), [&](quint32, const char*) {
                                  ADD_FAILURE() << "a record opened "
                                                   "with the old key";
                              });
        EXPECT_EQ(old.fatal, StrongLinksOpen::Fatal::AnotherStore) << file.toStdString();
    }
    for (const QString& file : filesBelow(paths.appDataDir).keys())
        EXPECT_FALSE(file.endsWith(QLatin1String(".new")) || file.endsWith(QLatin1String(".jnl")))
            << file.toStdString();

    // The moved set goes back under the new key, as the unlock puts it back.
    const auto back = putBackMovedSets(paths, &fresh);
    ASSERT_TRUE(back.ok()) << back.error().toStdString();
    EXPECT_EQ(back->count, 1);
    EXPECT_EQ(setsIn(linksFilePath(paths.dataRoot), fresh),
              (QStringList{QStringLiteral("Bank=pw-Bank"), QStringLiteral("Moved=pw-Moved")}));
}

// A damaged file of the store refuses the change, naming it (the sets it lost would go for
// good): every file stays byte for byte, and the old password still opens the store.
TEST_F(StrongRekey, ADamagedFileRefusesTheChangeNamingItAndChangesNothing) {
    for (const QString& file : {linksFilePath(dir("Mail")), joinPath(dir("Mail"), kConflict),
                                linksFilePath(movedSetsDir(paths)), stagedBooks()}) {
        SCOPED_TRACE(file.toStdString());
        const QByteArray sound = *readWholeFile(file);
        QByteArray bad = sound;
        bad[StrongLinks::kHeaderSize + 100] = char(bad[StrongLinks::kHeaderSize + 100] ^ 0x10);
        ASSERT_TRUE(writeFileAtomic(file, bad));
        const QMap<QString, QByteArray> before = filesBelow(paths.appDataDir);
        const ops::StrongPasswordChange done = ops::rekeyStrongStore(store, kNewPw, &kFast);
        EXPECT_FALSE(done.changed);
        EXPECT_FALSE(done.pending);
        EXPECT_EQ(done.kind, ErrorKind::Damaged);
        EXPECT_TRUE(done.error.contains(file)) << done.error.toStdString();
        EXPECT_TRUE(done.storeKey.empty());
        EXPECT_EQ(filesBelow(paths.appDataDir), before);
        ModCrypt again;
        EXPECT_TRUE(openWith(again, keyFile(), kPw));
        ASSERT_TRUE(writeFileAtomic(file, sound));
    }
}

// The real `vellumark-cli passwd`: the change seals the folders anew; the key file of before,
// put back, opens with the old password but reads none of the sets (a back-up or a sync tool's
// history of the key file is no way back into the store as it is now).
TEST_F(StrongRekey, TheToolsChangeLeavesTheOldKeyFileNoWayIn) {
    const QByteArray oldKeyFile = *readWholeFile(keyFile());
    const QByteArray oldMail = *readWholeFile(linksFilePath(dir("Mail")));
    Run r = cli({QStringLiteral("passwd")}, {kPw, kNewPw, kNewPw});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("a new store key")) << r.err.toStdString();
    EXPECT_NE(*readWholeFile(linksFilePath(dir("Mail"))), oldMail);
    r = cli({QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("json")},
            {kNewPw});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    for (const char* password : {"pw-Bank", "pw-Mail 1", "pw-Mail 2", "pw-Books"})
        EXPECT_TRUE(r.out.contains(password)) << password;
    EXPECT_EQ(cli({QStringLiteral("ls")}, {kPw}).code, 2);

    ASSERT_TRUE(writeFileAtomic(keyFile(), oldKeyFile));
    r = cli({QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("json")}, {kPw});
    EXPECT_NE(r.code, 0) << r.out.toStdString();
    for (const char* password : {"pw-Bank", "pw-Mail 1", "pw-Mail 2", "pw-Books"})
        EXPECT_FALSE(r.out.contains(password)) << password;
}
