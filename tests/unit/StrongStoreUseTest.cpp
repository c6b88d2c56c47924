// A store in the strong form used through the same entry points as a compatible one: the
// folder-file functions in-process, and the real vellumark-cli on real files.
#include "crypto/ModCrypt.h"
#include "crypto/StrongKey.h"
#include "fs/FileIo.h"
#include "fs/Paths.h"
#include "ops/Convert.h"
#include "ops/InitStore.h"
#include "ops/OpenStore.h"
#include "store/FolderList.h"
#include "store/ListEdit.h"
#include "store/MovedSets.h"
#include "store/SetEntry.h"
#include "store/Store.h"
#include "store/StrongLinks.h"
#include "transfer/Formats.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sodium.h>

using namespace vqx;

namespace {

const QString kPw = QStringLiteral("Open Sesame");
// The cheapest derivation the library allows: the cost is not what these tests are about.
const KdfParams kFast{crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};

struct Texts {
    const char* title;
    const char* username;
    const char* password;
};
// Greek, Cyrillic and Japanese, and one set in Windows-1252 only.
const Texts kTexts[] = {
    {"Τράπεζα Αθηνών", "χρήστης", "κωδικός-ΩΣΔ"},
    {"Почта России", "пользователь", "пароль№1"},
    {"日本のメール", "ユーザー名", "パスワード漢字"},
    {"Café Müller", "jürgen", "Grüße€"},
};

class StrongUse : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        paths = AppPaths::forAppData(QString(), tmp.filePath("app"));
        ASSERT_TRUE(ops::createStrongStore(paths, kPw, &kFast));
    }

    // The real command-line tool on the store; the lines go to its standard input.
    struct Run {
        int code = -1;
        QByteArray out, err;
    };
    Run cli(const QStringList& args, const QStringList& lines = {kPw}) const {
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
};

std::vector<ListRow> rowsOf(ModCrypt& crypt) {
    std::vector<ListRow> rows;
    CryptSession session(crypt);
    int n = 0;
    for (const Texts& t : kTexts) {
        LinksRecord r;
        r.title = QString::fromUtf8(t.title);
        r.username = QString::fromUtf8(t.username);
        r.url = QStringLiteral("https://%1.example/").arg(++n);
        r.passwordCipher = crypt.EncryptStr(QString::fromUtf8(t.password), kPw);
        r.method = kAutoEnter;
        r.userBox = QStringLiteral("user");
        r.passBox = QStringLiteral("pass");
        rows.push_back(rowFromRecord(r, QString::number(n), false));
    }
    return rows;
}

} // namespace

// The folder-file functions the window and the tool use write the strong form while the
// cipher holds the store key, and read back every text as typed; the in-place writes of the
// compatible form (title, record, append) rewrite the sealed file whole.
TEST_F(StrongUse, FolderFilesAreReadAndWrittenInTheStrongForm) {
    ModCrypt crypt;
    ASSERT_EQ(ops::checkWindowPassword(paths, kPw, crypt).status, ops::Unlock::Accepted);
    ASSERT_TRUE(crypt.strong());
    const QString dir = joinPath(paths.dataRoot, QStringLiteral("Ελληνικά"));
    ASSERT_TRUE(QDir().mkpath(dir));
    const std::vector<ListRow> rows = rowsOf(crypt);
    ASSERT_TRUE(saveFolderList(dir, rows, crypt, kPw));
    const QByteArray file = *readWholeFile(linksFilePath(dir));
    ASSERT_TRUE(isStrongLinks(file));
    EXPECT_EQ(file.size(), StrongLinks::kHeaderSize + 4 * StrongLinks::kRecordSize);
    for (const Texts& t : kTexts) // nothing of any text in clear on disk
        for (const char* text : {t.title, t.username, t.password})
            EXPECT_FALSE(file.contains(QByteArray(text))) << text;

    LoadResult loaded = loadFolderList(dir, crypt, kPw, false);
    ASSERT_FALSE(loaded.readError) << loaded.error.toStdString();
    ASSERT_FALSE(loaded.damaged());
    ASSERT_EQ(loaded.rows.size(), rows.size());
    CryptSession session(crypt);
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(loaded.rows[i].text.toUtf8(), QByteArray(kTexts[i].title));
        EXPECT_EQ(loaded.rows[i].tag.toUtf8(), QByteArray(kTexts[i].username));
        EXPECT_EQ(crypt.DecryptStr(*loaded.rows[i].passwordCipher(), kPw).toUtf8(),
                  QByteArray(kTexts[i].password));
        EXPECT_EQ(loaded.rows[i].icon, kAutoEnter);
        EXPECT_EQ(loaded.rows[i].sub[4], QStringLiteral("user")); // the user box
    }

    ASSERT_TRUE(writeTitleAt(dir, 2, QStringLiteral("Новая почта"), crypt, kPw));
    LinksRecord added = rows[2].toRecord();
    added.title = QStringLiteral("追加");
    ASSERT_TRUE(appendRecord(dir, added, crypt, kPw));
    added.title = QStringLiteral("置換");
    ASSERT_TRUE(writeRecordAt(dir, 1, added, crypt, kPw));
    EXPECT_FALSE(writeRecordAt(dir, 9, added, crypt, kPw));
    loaded = loadFolderList(dir, crypt, kPw, false);
    ASSERT_EQ(loaded.rows.size(), 5u);
    EXPECT_EQ(loaded.rows[0].text, QStringLiteral("置換"));
    EXPECT_EQ(loaded.rows[1].text, QStringLiteral("Новая почта"));
    EXPECT_EQ(loaded.rows[4].text, QStringLiteral("追加"));
    EXPECT_EQ(crypt.DecryptStr(*loaded.rows[4].passwordCipher(), kPw).toUtf8(),
              QByteArray(kTexts[2].password));

    // A changed record is named and the others load; a write in place is then refused and
    // leaves the file as it was (the lost record would otherwise go for good).
    QByteArray damaged = *readWholeFile(linksFilePath(dir));
    damaged[StrongLinks::kHeaderSize + 2 * StrongLinks::kRecordSize + 100] ^= 1;
    ASSERT_TRUE(writeFileAtomic(linksFilePath(dir), damaged));
    loaded = loadFolderList(dir, crypt, kPw, false);
    ASSERT_EQ(loaded.rows.size(), 4u);
    ASSERT_EQ(loaded.skipped.size(), 1);
    EXPECT_EQ(loaded.skipped[0], QStringLiteral("record 3 is changed and cannot be read"));
    EXPECT_FALSE(writeTitleAt(dir, 1, QStringLiteral("x"), crypt, kPw));
    EXPECT_EQ(*readWholeFile(linksFilePath(dir)), damaged);

    // Enter/Edit's add and replace write the sealed file whole; a list that is not the file's
    // is refused.
    {
        const QString clean = joinPath(paths.dataRoot, QStringLiteral("Entry"));
        ASSERT_TRUE(QDir().mkpath(clean));
        ASSERT_TRUE(saveFolderList(clean, rows, crypt, kPw));
        LinksRecord typed = rows[0].toRecord();
        typed.title = QStringLiteral("Νέο");
        const Result<SetWritten> added = addSetToFolder(clean, rows, typed, crypt, kPw, false);
        ASSERT_TRUE(added) << added.error().toStdString();
        typed.title = QStringLiteral("Замена");
        const Result<SetWritten> replaced =
            replaceSetInFolder(clean, added->rows, 1, typed, crypt, kPw, false);
        ASSERT_TRUE(replaced) << replaced.error().toStdString();
        const LoadResult back = loadFolderList(clean, crypt, kPw, false);
        ASSERT_EQ(back.rows.size(), 5u);
        EXPECT_EQ(back.rows[1].text, QStringLiteral("Замена"));
        EXPECT_EQ(back.rows[4].text, QStringLiteral("Νέο"));
        EXPECT_EQ(back.rows[0].text.toUtf8(), QByteArray(kTexts[0].title));
        const QByteArray before = *readWholeFile(linksFilePath(clean));
        EXPECT_FALSE(addSetToFolder(clean, rows, typed, crypt, kPw, false)); // 4 rows, 5 sets
        EXPECT_EQ(*readWholeFile(linksFilePath(clean)), before);
    }

    // Without the store key (a compatible cipher) the file is not read as records.
    ModCrypt plain;
    const LoadResult foreign = loadFolderList(dir, plain, kPw, false);
    EXPECT_TRUE(foreign.damaged() || foreign.readError);
    crypt.forgetStrongStore();
    EXPECT_FALSE(crypt.strong());
}

// A folder load reads the file a few records at a time and opens records as they arrive; a
// folder of 100 sets (records straddling the reads) gives, sound and with each kind of damage
// well past the first reads, exactly what opening the whole file at once gives, and the sound
// one every password as saved (ASCII ones take a shorter way into their memory form).
TEST_F(StrongUse, ALargeFolderLoadsAsTheWholeFileOpens) {
    ModCrypt crypt;
    ASSERT_EQ(ops::checkWindowPassword(paths, kPw, crypt).status, ops::Unlock::Accepted);
    const QString dir = joinPath(paths.dataRoot, QStringLiteral("Large"));
    ASSERT_TRUE(QDir().mkpath(dir));
    constexpr int kSets = 100;
    const auto passwordOf = [](int i) {
        return i % 10 == 0 ? QStringLiteral("πw-%1").arg(i) : QStringLiteral("pw-%1").arg(i);
    };
    std::vector<ListRow> rows;
    {
        CryptSession session(crypt);
        for (int i = 0; i < kSets; ++i) {
            LinksRecord r;
            r.title = QStringLiteral("Set %1").arg(i);
            r.url = QStringLiteral("https://%1.example/").arg(i);
            r.passwordCipher = crypt.EncryptStr(passwordOf(i), kPw);
            rows.push_back(rowFromRecord(r, QString::number(i + 1), false));
        }
    }
    ASSERT_TRUE(saveFolderList(dir, rows, crypt, kPw));
    const QByteArray sound = *readWholeFile(linksFilePath(dir));
    const auto at = [](int record) {
        return StrongLinks::kHeaderSize + qsizetype(record) * StrongLinks::kRecordSize;
    };
    const auto record = [&](int i) { return sound.mid(at(i), StrongLinks::kRecordSize); };
    struct Case {
        const char* what;
        std::function<void(QByteArray&)> change;
    };
    const Case cases[] = {
        {"sound", [](QByteArray&) {}},
        {"record 71 changed", [&](QByteArray& f) { f[at(70) + 200] ^= 4; }},
        {"records 41 and 42 swapped",
         [&](QByteArray& f) {
             f.replace(at(40), StrongLinks::kRecordSize, record(41));
             f.replace(at(41), StrongLinks::kRecordSize, record(40));
         }},
        {"record 90 cut out", [&](QByteArray& f) { f.remove(at(89), StrongLinks::kRecordSize); }},
        {"cut inside the last record", [&](QByteArray& f) { f.chop(100); }},
        {"record 6 repeated at the end", [&](QByteArray& f) { f += record(5); }},
        {"a stray byte at the end", [&](QByteArray& f) { f += '\0'; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray file = sound;
        c.change(file);
        ASSERT_TRUE(writeFileAtomic(linksFilePath(dir), file));
        const LoadResult loaded = loadFolderList(dir, crypt, kPw, false);
        ASSERT_FALSE(loaded.readError) << loaded.error.toStdString();
        QStringList titles, passwords, damage;
        const StrongLinksOpen whole =
            decodeStrongFolder(file, crypt, [&](quint32, LinksRecord&& r) {
                titles << r.title;
                passwords << crypt.DecryptStr(r.passwordCipher, kPw);
            });
        for (const StrongDamage& d : whole.damage)
            damage << d.text();
        EXPECT_EQ(loaded.skipped, damage);
        EXPECT_EQ(loaded.damaged(), std::string(c.what) != "sound");
        ASSERT_EQ(loaded.rows.size(), size_t(titles.size()));
        CryptSession session(crypt);
        for (size_t i = 0; i < loaded.rows.size(); ++i) {
            EXPECT_EQ(loaded.rows[i].text, titles[qsizetype(i)]);
            EXPECT_EQ(crypt.DecryptStr(*loaded.rows[i].passwordCipher(), kPw),
                      passwords[qsizetype(i)]);
        }
        if (std::string(c.what) == "sound") {
            ASSERT_EQ(loaded.rows.size(), size_t(kSets));
            for (int i = 0; i < kSets; ++i) {
                EXPECT_EQ(loaded.rows[size_t(i)].text, QStringLiteral("Set %1").arg(i));
                EXPECT_EQ(crypt.DecryptStr(*loaded.rows[size_t(i)].passwordCipher(), kPw),
                          passwordOf(i));
            }
        }
    }
}

// Peers' exports with titles, usernames and passwords in Greek, Cyrillic and Japanese go into
// a strong store through the real tool and come out of its export with those fields byte for
// byte as they went in.
TEST_F(StrongUse, ExportsInAnyScriptRoundTripThroughTheTool) {
    struct Source {
        const char* format; // the export format to compare with
        QString fileName;
        QByteArray bytes;
    };
    QByteArray chrome = "name,url,username,password,note\n";
    QByteArray keepass = "\"Group\",\"Title\",\"Username\",\"Password\",\"URL\",\"Notes\",\"TOTP\","
                         "\"Icon\",\"Last Modified\",\"Created\"\n";
    QByteArray bitwarden = "{\"encrypted\":false,\"folders\":[],\"items\":[";
    int n = 0;
    for (const Texts& t : kTexts) {
        const QByteArray url = "https://" + QByteArray::number(++n) + ".example/";
        chrome += QByteArray(t.title) + "," + url + "," + t.username + "," + t.password + ",\n";
        keepass += "\"Root\",\"" + QByteArray(t.title) + "\",\"" + t.username + "\",\"" +
                   t.password + "\",\"" + url + "\",\"\",\"\",\"0\",\"\",\"\"\n";
        bitwarden += QByteArray(n > 1 ? "," : "") + "{\"type\":1,\"name\":\"" + t.title +
                     "\",\"login\":{\"username\":\"" + t.username + "\",\"password\":\"" +
                     t.password + "\",\"uris\":[{\"uri\":\"" + url + "\"}]}}";
    }
    bitwarden += "]}";
    const Source sources[] = {
        {"chrome", QStringLiteral("chrome.csv"), chrome},
        {"keepassxc", QStringLiteral("keepassxc.csv"), keepass},
        {"bitwarden", QStringLiteral("bitwarden.json"), bitwarden},
        {"json", QStringLiteral("ours.json"), {}}, // the tool's own export of the first store
    };
    QByteArray ours;
    for (const Source& src : sources) {
        SCOPED_TRACE(src.format);
        QTemporaryDir store;
        paths = AppPaths::forAppData(QString(), store.filePath("app"));
        ASSERT_TRUE(ops::createStrongStore(paths, kPw, &kFast));
        const QString input = tmp.filePath(src.fileName);
        ASSERT_TRUE(writeFileAtomic(input, src.bytes.isEmpty() ? ours : src.bytes));
        Run r = cli({QStringLiteral("import"), input});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        if (ours.isEmpty()) {
            r = cli({QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("json")});
            ASSERT_EQ(r.code, 0) << r.err.toStdString();
            ours = r.out;
        }
        r = cli({QStringLiteral("export"), QStringLiteral("--format"),
                 QString::fromLatin1(src.format)});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        const transfer::ImportParse back =
            transfer::parseImport(r.out, QStringLiteral("export"), false, true);
        ASSERT_TRUE(back.ok()) << back.error.toStdString();
        ASSERT_EQ(back.data.sets.size(), std::size(kTexts));
        for (size_t i = 0; i < std::size(kTexts); ++i) {
            const transfer::TransferSet& s = back.data.sets[i];
            EXPECT_EQ(s.title.toUtf8(), QByteArray(kTexts[i].title));
            EXPECT_EQ(s.username.toUtf8(), QByteArray(kTexts[i].username));
            EXPECT_EQ(s.password.toUtf8(), QByteArray(kTexts[i].password));
            for (const char* text : {kTexts[i].title, kTexts[i].username, kTexts[i].password})
                EXPECT_TRUE(r.out.contains(QByteArray(text))) << text;
        }
        r = cli({QStringLiteral("ls")});
        EXPECT_TRUE(r.out.contains(QByteArray(kTexts[2].title))) << r.out.toStdString();
    }
}

// check on a strong store names each damaged record and reads the rest; a damaged key file
// is told from a wrong password; passwd seals the key anew and writes no links file; a
// compatible store's check says in one line that the form is weak and how to convert.
TEST_F(StrongUse, TheToolsCheckAndPasswordChangeOnAStrongStore) {
    {
        ModCrypt crypt;
        ASSERT_EQ(ops::checkWindowPassword(paths, kPw, crypt).status, ops::Unlock::Accepted);
        ASSERT_TRUE(saveFolderList(paths.dataRoot, rowsOf(crypt), crypt, kPw));
    }
    Run r = cli({QStringLiteral("check")});
    EXPECT_EQ(r.code, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("format: strong")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("4 set(s) read"));

    // The tamper table: each change is named by check (and ls), every set it did not touch is
    // still read, and nothing is written.
    const QString links = linksFilePath(paths.dataRoot);
    const QByteArray sound = *readWholeFile(links);
    QByteArray otherFolder, otherStore;
    {
        const QString sub = joinPath(paths.dataRoot, QStringLiteral("Sub"));
        ASSERT_TRUE(QDir().mkpath(sub));
        ModCrypt crypt;
        ASSERT_EQ(ops::checkWindowPassword(paths, kPw, crypt).status, ops::Unlock::Accepted);
        ASSERT_TRUE(saveFolderList(sub, rowsOf(crypt), crypt, kPw));
        otherFolder = *readWholeFile(linksFilePath(sub));
        ASSERT_TRUE(QFile::remove(linksFilePath(sub)));
        QTemporaryDir another;
        const AppPaths anotherPaths = AppPaths::forAppData(QString(), another.filePath("app"));
        ASSERT_TRUE(ops::createStrongStore(anotherPaths, kPw, &kFast));
        ModCrypt anotherCrypt;
        ASSERT_EQ(ops::checkWindowPassword(anotherPaths, kPw, anotherCrypt).status,
                  ops::Unlock::Accepted);
        ASSERT_TRUE(saveFolderList(anotherPaths.dataRoot, rowsOf(anotherCrypt), anotherCrypt, kPw));
        otherStore = *readWholeFile(linksFilePath(anotherPaths.dataRoot));
    }
    const int rs = StrongLinks::kRecordSize, at = StrongLinks::kHeaderSize;
    const auto record = [&](int i) { return sound.mid(at + i * rs, rs); };
    const auto flipped = [&](int offset) {
        QByteArray b = sound;
        b[offset] = char(b[offset] ^ 0x04);
        return b;
    };
    const struct {
        const char* what;
        QByteArray file;
        std::vector<const char*> named;
        int read;
    } tampered[] = {
        {"header", flipped(30), {"the file's header is changed"}, 4},
        {"claimed index", flipped(at + rs + 16), {"record 2 is changed and cannot be read"}, 3},
        {"nonce", flipped(at + 2 * rs + 30), {"record 3 is changed"}, 3},
        {"sealed body", flipped(at + 3 * rs + 60), {"record 4 is changed"}, 3},
        {"zeros after the seal", flipped(at + 2 * rs - 1), {"record 2 is changed"}, 3},
        {"swapped",
         sound.left(at) + record(1) + record(0) + record(2) + record(3),
         {"record 1 is this file's record 2", "record 2 is this file's record 1"},
         4},
        {"cut out", sound.left(at) + record(0) + record(2) + record(3), {"record 2 is missing"}, 3},
        {"cut inside", sound.left(at + 2 * rs + 100), {"the file is cut inside record 3"}, 2},
        {"from another folder",
         sound.left(at) + record(0) + otherFolder.mid(at + rs, rs) + record(2) + record(3),
         {"record 2 is copied from another links file"},
         3},
        {"from another store", otherStore, {"belongs to another store"}, 0},
    };
    for (const auto& t : tampered) {
        SCOPED_TRACE(t.what);
        ASSERT_NE(t.file, sound);
        ASSERT_TRUE(writeFileAtomic(links, t.file));
        r = cli({QStringLiteral("check")});
        EXPECT_EQ(r.code, 3);
        for (const char* named : t.named)
            EXPECT_TRUE(r.out.contains(named)) << named << "\n" << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(QByteArray::number(t.read) + " set(s) read"))
            << r.out.toStdString();
        r = cli({QStringLiteral("ls")});
        EXPECT_EQ(r.code, 3);
        EXPECT_EQ(*readWholeFile(links), t.file);
    }
    ASSERT_TRUE(writeFileAtomic(links, sound));

    r = cli({QStringLiteral("ls")}, {QStringLiteral("wrong")});
    EXPECT_EQ(r.code, 2);
    const QString keyFile = keyFilePath(paths.dataRoot);
    const QByteArray key = *readWholeFile(keyFile);
    QByteArray badKey = key;
    badKey[90] ^= 1;
    ASSERT_TRUE(writeFileAtomic(keyFile, badKey));
    r = cli({QStringLiteral("ls")});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("is damaged")) << r.err.toStdString();
    r = cli({QStringLiteral("check")});
    EXPECT_EQ(r.code, 3);
    EXPECT_TRUE(r.out.contains("the key file is damaged")) << r.out.toStdString();
    ASSERT_TRUE(writeFileAtomic(keyFile, key));

    const QString newPw = QStringLiteral("Close Sesame");
    r = cli({QStringLiteral("passwd")}, {kPw, newPw, newPw});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(*readWholeFile(links), sound); // no links file written
    EXPECT_NE(*readWholeFile(keyFile), key);
    EXPECT_FALSE(QFileInfo::exists(paths.passwordFile));
    EXPECT_EQ(cli({QStringLiteral("ls")}).code, 2);
    r = cli({QStringLiteral("ls")}, {newPw});
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.out.contains(QByteArray(kTexts[0].title)));

    // init makes a strong store by default, a compatible one when asked.
    for (const bool compatible : {false, true}) {
        QTemporaryDir other;
        paths = AppPaths::forAppData(QString(), other.filePath("app"));
        r = cli(compatible ? QStringList{QStringLiteral("init"), QStringLiteral("--compatible")}
                           : QStringList{QStringLiteral("init")},
                {kPw, kPw});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_EQ(QFileInfo::exists(keyFilePath(paths.dataRoot)), !compatible);
        EXPECT_EQ(QFileInfo::exists(paths.passwordFile), compatible);
        r = cli({QStringLiteral("check")});
        EXPECT_EQ(r.code, 0) << r.out.toStdString();
        const bool weakLine = r.out.contains("format: compatible") &&
                              r.out.contains("vellumark-cli convert --to strong");
        EXPECT_EQ(weakLine, compatible) << r.out.toStdString();
    }
}

// Converting to the compatible form names every set it cannot store and changes nothing;
// with --replace it converts; back to the strong form every set reads as before.
TEST_F(StrongUse, ConversionNamesWhatTheCompatibleFormCannotHold) {
    {
        ModCrypt crypt;
        ASSERT_EQ(ops::checkWindowPassword(paths, kPw, crypt).status, ops::Unlock::Accepted);
        ASSERT_TRUE(saveFolderList(paths.dataRoot, rowsOf(crypt), crypt, kPw));
    }
    // Sets moved in the program and never pasted are sealed under the store key, which the
    // tool does not hold when it settles: it refuses, says how they go back, and changes nothing.
    {
        ModCrypt crypt;
        ASSERT_EQ(ops::checkWindowPassword(paths, kPw, crypt).status, ops::Unlock::Accepted);
        std::vector<ListRow> rows = loadFolderList(paths.dataRoot, crypt, kPw, false).rows;
        const std::vector<CopiedSet> moved = copySets(rows, {0});
        removeRows(rows, {0});
        ASSERT_TRUE(stageMovedSets(paths, paths.dataRoot, rows, moved, crypt, kPw).ok());
        const QByteArray staged = *readWholeFile(linksFilePath(paths.dataRoot));
        const Run refused =
            cli({QStringLiteral("convert"), QStringLiteral("--to"), QStringLiteral("compatible")});
        EXPECT_EQ(refused.code, 1);
        EXPECT_TRUE(refused.err.contains("unlock it (it puts them back)"))
            << refused.err.toStdString();
        EXPECT_EQ(*readWholeFile(linksFilePath(paths.dataRoot)), staged);
        ASSERT_TRUE(putBackMovedSets(paths, &crypt).ok()); // as the window's unlock does
        ASSERT_FALSE(hasMovedSets(paths));
    }
    const QByteArray links = *readWholeFile(linksFilePath(paths.dataRoot));
    const QByteArray key = *readWholeFile(keyFilePath(paths.dataRoot));
    Run r = cli({QStringLiteral("convert"), QStringLiteral("--to"), QStringLiteral("compatible")});
    EXPECT_EQ(r.code, 1);
    for (const Texts& t : {kTexts[0], kTexts[1], kTexts[2]})
        EXPECT_TRUE(r.err.contains(QByteArray(t.title))) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains(QByteArray(kTexts[3].title)));
    EXPECT_EQ(*readWholeFile(linksFilePath(paths.dataRoot)), links);
    EXPECT_EQ(*readWholeFile(keyFilePath(paths.dataRoot)), key);
    EXPECT_FALSE(QFileInfo::exists(paths.passwordFile));

    r = cli({QStringLiteral("convert"), QStringLiteral("--to"), QStringLiteral("compatible"),
             QStringLiteral("--replace")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(keyFilePath(paths.dataRoot)));
    EXPECT_TRUE(QFileInfo::exists(paths.passwordFile));
    EXPECT_EQ(QFileInfo(linksFilePath(paths.dataRoot)).size(), 4 * LinksRecord::kSize);
    r = cli({QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("json")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QByteArray(kTexts[3].password))) << r.out.toStdString();

    Store store(paths);
    ASSERT_EQ(ops::openStore(store, kPw).status, ops::Unlock::Accepted);
    const ops::ConvertOutcome back = ops::convertStore(store, true, false, &kFast);
    ASSERT_TRUE(back.converted) << back.error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(paths.passwordFile));
    r = cli({QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("json")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QByteArray(kTexts[3].title)));
    EXPECT_TRUE(r.out.contains(QByteArray(kTexts[3].password)));
}
