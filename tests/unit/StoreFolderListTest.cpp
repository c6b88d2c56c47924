#include "StoreFixtures.h"

#include "crypto/Ansi.h"
#include "crypto/ModCrypt.h"
#include "fs/Paths.h"
#include "store/FolderList.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace vqx;
using vqx::test::blob;
using vqx::test::fileBytes;
using vqx::test::putFile;

namespace {

// Links files computed outside the project with Python 3 (rc4 as in CipherTest.cpp):
//   import hashlib, struct, zlib, base64
//   key = hashlib.md5('Wicket'.encode('cp1252')).digest()[:5] + bytes(11)
//   enc = lambda t: rc4(key, t.encode('cp1252'))
//   pfx = lambda b, w: (b'%09d' % len(b) + b).ljust(w, b' ')
//   def rec(title, url, user, method, pw, names):
//       return (pfx(enc(title), 512) + pfx(enc(url), 2048) + pfx(enc(user), 510)
//               + struct.pack('<h', method) + pfx(enc(pw) if pw else b'', 256)
//               + b''.join(n.encode('cp1252').ljust(64, b' ') for n in names))
//   blob = lambda d: base64.b64encode(struct.pack('>I', len(d)) + zlib.compress(d, 9))
//   r1 = rec('Bänk — Log in', 'https://bank.example/login', 'jane', 1, 's3cret €',
//            ['login', 'user-id', 'pwd', 'pass-id'])
//   r2 = rec('Mail', 'https://mail.example/', '', 3, '', ['', '', '', ''])
//   r3 = lambda m: rec('Shop', 'http://shop.example/', 'joe', m, 'pw', ['email', '', '', ''])
//   kStored = blob(r1 + r2 + r3(1))      # record 3: Auto-Enter without a password field
//   kSaved  = blob(r1 + r2 + r3(2))      # as saved after loading: shown as Direct-Enter
//   rx = rec('Forum', 'https://forum.example/', 'jd', 2, 'hunter2', ['u', 'ui', 'p', 'pi'])
//   r2t = pfx(enc('Mail (work)'), 512) + r2[512:]
//   kEdited = blob(rx + r2t + r3(1) + r1) # record 1 replaced, title 2 edited, r1 appended
//   enc('s3cret €').hex(), enc('pw').hex(), enc('hunter2').hex()
const char kStored[] =
    "AAAqAHjaMzAAA0PjUFv+WYUrnPYxTk1ae1FhFIwQAIl+AyOz+rWijUqsvnd5Juusn3g1J2zj9BcP3stE8r8qHA2kUT"
    "AKRsEoGAWjYHjW/wYmtTv4p4wGxwgDjAyw+LdIecXUbOLtVDTCQiAnPz0zjwL9pcWpRbqZKWTrLyhPocj9BYnFxZTY"
    "D8//UTs45o5miBHb/zOE9f+YJ2uvgPf/RsNnFIyCUTAKRsEoGM79P4PRoBiBgJlhNP5H8z+4/+eyka9xNDhGbP/PAN"
    "T/yxbwbWSba/Tq1onSqDXdD1eNBs8oGAWjYBSMglEwrNt/xrXbWEZDY6QBxPyfUfq6ERkCqbmJmTkjOAUAAKsucjM=";
const char kSaved[] =
    "AAAqAHjaMzAAA0PjUFv+WYUrnPYxTk1ae1FhFIwQAIl+AyOz+rWijUqsvnd5Juusn3g1J2zj9BcP3stE8r8qHA2kUT"
    "AKRsEoGAWjYHjW/wYmtTv4p4wGxwgDjAyw+LdIecXUbOLtVDTCQiAnPz0zjwL9pcWpRbqZKWTrLyhPocj9BYnFxZTY"
    "D8//UTs45o5miBHb/zOE9f+YJ2uvgPf/RsNnFIyCUTAKRsEoGM79P4PRoBiBgJlhNP5H8z+4/+eyka9xNDhGbP/PAN"
    "T/yxbwbWSba/Tq1onSqDXdD1eNBs8oGAWjYBSMglEwrNt/xrXbWEZDY6QBJnj/zyh93YgMgdTcxMycEZwCAK0wcjQ=";
const char kEdited[] =
    "AAA4AHjaMzCAANPAbcItNgqjYIQBaPQbGdWvFW1UYvW9yzHXYOOleYX+e7u+vFwaPxpAo2AUjIJRMApGwfCt/w2Mav"
    "eOBsaIA0wMsPg3r1/D32riGzDSQqCUUv2ZlOkvoND+gkyq5H9Dw6gdHHMLxUXnyszMHs0XI6//Zwjr/zFP1l4x8WpO"
    "2MbpLx68Hw2fUTAKRsEoGAWjYDj3/wxGg2IEAmaG0fgfzf8gYOKyka9xNDhGbP/PANT/yxbwbWSba/Tq1onSqDXdD1"
    "eNBs8oGAWjYBSMglEwrNt/xrXbWEZDY6QBRnj/zyh93YgMgdTcxMyc0fxvaBxqyz+rcIXTPsapSWsvjuaMkdb/M4PN"
    "//FM1lkPn/+TieR/VTgaSKNgFIyCUTAKRsEw7f+Z1O7gnzIaHCO2/2eR8oqp2cTbqWiEhUBOfnpmHgX6S4tTi3QzU8"
    "jWX1CeQpH7CxKLiymxHwB730PO";

const QString kPassword = QStringLiteral("Wicket");

QString cipherFromHex(const char* hex) {
    return fromAnsi(QByteArray::fromHex(hex));
}

class StoreFolderList : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    ModCrypt crypt;
    QString dir() const { return tmp.path(); }
    QString file() const { return linksFilePath(dir()); }
    LoadResult load(bool hide = false) { return loadFolderList(dir(), crypt, kPassword, hide); }
    Status save(const std::vector<ListRow>& rows) {
        return saveFolderList(dir(), rows, crypt, kPassword);
    }
    QStringList entries() const {
        return QDir(dir()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
    }
};

} // namespace

TEST_F(StoreFolderList, LoadsTheStoredSetsExactly) {
    ASSERT_TRUE(putFile(file(), blob(kStored)));
    struct Want {
        QString text, user, url;
        qint16 icon;
        const char* pwHex;
        std::array<QString, 4> names;
    };
    const Want want[] = {
        {QString::fromUtf8("Bänk — Log in"),
         "jane",
         "https://bank.example/login",
         1,
         "64ea0283344b4272",
         {"login", "user-id", "pwd", "pass-id"}},
        {"Mail", "", "https://mail.example/", 3, "", {"", "", "", ""}},
        // Auto-Enter without a captured password field shows as Direct-Enter.
        {"Shop", "joe", "http://shop.example/", 2, "67ae", {"email", "", "", ""}},
    };
    for (int pass = 0; pass < 2; ++pass) { // a second load numbers the rows afresh
        const LoadResult res = load();
        EXPECT_FALSE(res.readError);
        EXPECT_FALSE(res.damaged()) << qPrintable(res.skipped.join('\n'));
        ASSERT_EQ(res.rows.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            const ListRow& row = res.rows[i];
            const Want& w = want[i];
            EXPECT_EQ(row.text, w.text);
            EXPECT_EQ(row.tag, w.user);
            EXPECT_EQ(row.sub[1], w.user);
            EXPECT_EQ(row.sub[2], *w.pwHex ? kMask : QString());
            EXPECT_EQ(row.sub[3], w.url);
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(row.sub[4 + k], w.names[k]);
            EXPECT_EQ(row.icon, w.icon);
            EXPECT_EQ(row.key, QStringLiteral("K%1P").arg(i + 1) + cipherFromHex(w.pwHex));
        }
    }
    // Loading inside the caller's cipher context leaves that context held.
    CryptSession session(crypt);
    const QString cipher = *load().rows[0].passwordCipher();
    EXPECT_EQ(crypt.DecryptStr(cipher, kPassword), QString::fromUtf8("s3cret €"));
}

TEST_F(StoreFolderList, HiddenUsernamesAreMaskedButKeptInTheTag) {
    ASSERT_TRUE(putFile(file(), blob(kStored)));
    const LoadResult res = load(true);
    ASSERT_EQ(res.rows.size(), 3u);
    const QString users[] = {"jane", "", "joe"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(res.rows[i].sub[1], kMask);
        EXPECT_EQ(res.rows[i].tag, users[i]);
    }
}

TEST_F(StoreFolderList, SavingTheLoadedListWritesTheExpectedBytesOwnerOnly) {
    ASSERT_TRUE(putFile(file(), blob(kStored)));
    ASSERT_TRUE(save(load().rows));
    EXPECT_EQ(fileBytes(file()), blob(kSaved));
    EXPECT_EQ(test::modeOf(file()), 0600);
    EXPECT_EQ(entries(), QStringList{kLinksFileName}) << "no temporary file left behind";
}

TEST_F(StoreFolderList, InPlaceWritesAndAppendTouchOnlyTheirRecords) {
    ASSERT_TRUE(putFile(file(), blob(kStored)));
    const std::vector<ListRow> rows = load().rows;
    LinksRecord forum;
    forum.title = "Forum";
    forum.url = "https://forum.example/";
    forum.username = "jd";
    forum.method = kDirectEnter;
    forum.passwordCipher = cipherFromHex("7fac0f85344d50");
    forum.userBox = "u";
    forum.userId = "ui";
    forum.passBox = "p";
    forum.passId = "pi";
    ASSERT_TRUE(writeTitleAt(dir(), 2, "Mail (work)", crypt, kPassword));
    ASSERT_TRUE(writeRecordAt(dir(), 1, forum, crypt, kPassword));
    ASSERT_TRUE(appendRecord(dir(), rows[0].toRecord(), crypt, kPassword));
    EXPECT_EQ(fileBytes(file()), blob(kEdited));
}

// A locked window has no password: every write under an empty key is refused and the file stays
// byte for byte, while the stored sets still read (a store kept under an empty password can
// be opened to be given another).
TEST_F(StoreFolderList, NothingIsWrittenUnderAnEmptyKey) {
    ASSERT_TRUE(putFile(file(), blob(kStored)));
    const std::vector<ListRow> rows = load().rows;
    const QString none;
    const std::function<Status()> writes[] = {
        [&] { return saveFolderList(dir(), rows, crypt, none); },
        [&] { return writeTitleAt(dir(), 2, "Mail (work)", crypt, none); },
        [&] { return writeRecordAt(dir(), 1, rows[0].toRecord(), crypt, none); },
        [&] { return appendRecord(dir(), rows[0].toRecord(), crypt, none); },
    };
    for (const auto& write : writes) {
        EXPECT_FALSE(write());
        EXPECT_EQ(fileBytes(file()), blob(kStored));
        EXPECT_EQ(entries(), QStringList{kLinksFileName});
    }
    CryptSession session(crypt);
    EXPECT_EQ(crypt.encrypted(QStringLiteral("s3cret"), none), std::nullopt);
    EXPECT_EQ(crypt.encrypted(QStringLiteral("s3cret"), kPassword),
              crypt.EncryptStr(QStringLiteral("s3cret"), kPassword));
    QByteArray bytes("s3cret");
    EXPECT_FALSE(crypt.encryptBytes(bytes, none));
    EXPECT_EQ(bytes, QByteArray("s3cret"));
    EXPECT_EQ(loadFolderList(dir(), crypt, none, false).rows.size(), 3u);
}

TEST_F(StoreFolderList, AppendToAFolderWithoutFileCreatesItOwnerOnly) {
    ASSERT_TRUE(putFile(file(), blob(kStored)));
    const LinksRecord first = load().rows[0].toRecord();
    ASSERT_TRUE(QFile::remove(file()));
    ASSERT_TRUE(appendRecord(dir(), first, crypt, kPassword));
    EXPECT_EQ(fileBytes(file()), blob(kStored).left(LinksRecord::kSize));
    EXPECT_EQ(test::modeOf(file()), 0600);
    ASSERT_TRUE(appendRecord(dir(), first, crypt, kPassword));
    EXPECT_EQ(test::modeOf(file()), 0600);
    EXPECT_EQ(QFileInfo(file()).size(), 2 * LinksRecord::kSize);
}

TEST_F(StoreFolderList, MissingEmptyAndShortFiles) {
    // No file: no rows, nothing created.
    LoadResult res = load();
    EXPECT_TRUE(res.rows.empty());
    EXPECT_FALSE(res.damaged() || res.readError);
    EXPECT_TRUE(entries().isEmpty());

    // A zero-length file is removed.
    ASSERT_TRUE(putFile(file(), {}));
    res = load();
    EXPECT_TRUE(res.rows.empty());
    EXPECT_FALSE(res.damaged() || res.readError);
    EXPECT_FALSE(QFile::exists(file()));

    // Less than one record is reported and kept for the user to decide.
    ASSERT_TRUE(putFile(file(), QByteArray(100, 'x')));
    res = load();
    EXPECT_TRUE(res.rows.empty());
    EXPECT_EQ(res.skipped, QStringList{"the last 100 bytes of the file are not a whole record of "
                                       "3584 bytes and were not loaded"});
    EXPECT_EQ(fileBytes(file()), QByteArray(100, 'x'));

    // Something else in the file's place is an error, and is left alone.
    ASSERT_TRUE(QFile::remove(file()));
    ASSERT_TRUE(QDir(dir()).mkdir(kLinksFileName));
    res = load();
    EXPECT_TRUE(res.rows.empty());
    EXPECT_TRUE(res.readError);
    EXPECT_FALSE(res.error.isEmpty());
    EXPECT_TRUE(QFileInfo(file()).isDir());
}

TEST_F(StoreFolderList, EmptyListRemovesTheFile) {
    EXPECT_TRUE(save({}));
    EXPECT_TRUE(entries().isEmpty());
    ASSERT_TRUE(putFile(file(), blob(kStored)));
    EXPECT_TRUE(save({}));
    EXPECT_TRUE(entries().isEmpty());
}

// Every failed save or write leaves the folder's file as it was and says so.
TEST_F(StoreFolderList, FailedWritesKeepTheOldFile) {
    const QByteArray stored = blob(kStored);
    ASSERT_TRUE(putFile(file(), stored));
    std::vector<ListRow> rows = load().rows;
    std::vector<ListRow> many;
    for (int i = 0; i < 4; ++i)
        many.insert(many.end(), rows.begin(), rows.end());
    std::vector<ListRow> malformed = rows;
    malformed[1].key = QStringLiteral("KP");
    const LinksRecord rec = rows[0].toRecord();

    struct Case {
        const char* what;
        rlim_t sizeLimit; // 0: none; else writes past it fail like a full disk
        std::function<Status()> act;
    };
    const Case cases[] = {
        {"save failing part-way", 2 * LinksRecord::kSize, [&] { return save(many); }},
        {"save with a malformed key", 0, [&] { return save(malformed); }},
        {"append failing part-way", rlim_t(stored.size()) + 1000,
         [&] { return appendRecord(dir(), rec, crypt, kPassword); }},
        {"record past the end", 0, [&] { return writeRecordAt(dir(), 4, rec, crypt, kPassword); }},
        {"record 0", 0, [&] { return writeRecordAt(dir(), 0, rec, crypt, kPassword); }},
        {"title past the end", 0, [&] { return writeTitleAt(dir(), 4, "x", crypt, kPassword); }},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(putFile(file(), stored));
        Status st;
        {
            std::optional<test::FileSizeLimit> limit;
            if (c.sizeLimit)
                limit.emplace(c.sizeLimit);
            st = c.act();
        }
        EXPECT_FALSE(st.ok()) << c.what;
        EXPECT_FALSE(st.error().isEmpty()) << c.what;
        EXPECT_EQ(fileBytes(file()), stored) << c.what;
        EXPECT_EQ(entries(), QStringList{kLinksFileName}) << c.what;
    }
}

TEST_F(StoreFolderList, FolderThatRefusesChangesKeepsItsFile) {
    const QByteArray stored = blob(kStored);
    ASSERT_TRUE(putFile(file(), stored));
    const std::vector<ListRow> rows = load().rows;
    test::ImmutableDir lock(dir());
    if (!lock.ok())
        GTEST_SKIP() << "the file system's immutable flag is not available here";
    const Status emptied = save({});
    EXPECT_FALSE(emptied.ok());
    EXPECT_FALSE(emptied.error().isEmpty());
    const Status saved = save({rows[2], rows[0]});
    EXPECT_FALSE(saved.ok());
    EXPECT_FALSE(saved.error().isEmpty());
    EXPECT_EQ(fileBytes(file()), stored);
}

TEST_F(StoreFolderList, WritesWhereNoFolderCanBeFail) {
    // The folder path runs through a regular file, which stops root as well.
    ASSERT_TRUE(putFile(joinPath(dir(), "plain"), "x"));
    const QString bad = joinPath(dir(), "plain/sub");
    ASSERT_TRUE(putFile(file(), blob(kStored)));
    const std::vector<ListRow> rows = load().rows;
    EXPECT_FALSE(saveFolderList(bad, rows, crypt, kPassword).ok());
    EXPECT_FALSE(appendRecord(bad, rows[0].toRecord(), crypt, kPassword).ok());
    EXPECT_FALSE(writeTitleAt(bad, 1, "x", crypt, kPassword).ok());
    // In-place writes never create a file.
    ASSERT_TRUE(QFile::remove(file()));
    EXPECT_FALSE(writeRecordAt(dir(), 1, rows[0].toRecord(), crypt, kPassword).ok());
    EXPECT_FALSE(QFile::exists(file()));
}

TEST_F(StoreFolderList, DamagedAppendTailIsRefusedNotOverwritten) {
    const QByteArray damaged = blob(kStored) + QByteArray(10, 'z');
    ASSERT_TRUE(putFile(file(), damaged));
    const LoadResult res = load();
    EXPECT_EQ(res.rows.size(), 3u);
    EXPECT_TRUE(res.damaged());
    EXPECT_FALSE(appendRecord(dir(), res.rows[0].toRecord(), crypt, kPassword).ok());
    EXPECT_EQ(fileBytes(file()), damaged);
    // A record before the tail can still be rewritten in place.
    EXPECT_TRUE(writeTitleAt(dir(), 3, "Shop", crypt, kPassword).ok());
    EXPECT_EQ(fileBytes(file()), damaged);
}

// Damaged records load with what can be read, keep their place (row i is record i) and are
// reported; nothing is read outside a record.
TEST_F(StoreFolderList, DamagedRecordsAreLoadedAndReported) {
    const QByteArray good = blob(kStored).left(LinksRecord::kSize);
    const QString title = QString::fromUtf8("Bänk — Log in");
    struct Case {
        int at; // where the patch goes (-1: none)
        QByteArray patch;
        QByteArray append; // bytes after the good record
        size_t rows;
        QString firstTitle;
        qint16 firstIcon;
        QStringList skipped;
    };
    const auto unknown = [](int m) {
        return QStringLiteral("record 1: the logon method %1 is unknown (read as Direct-Enter)")
            .arg(m);
    };
    const Case cases[] = {
        {0, "00000x012", {}, 1, "", 1, {"record 1: the title's length prefix is not a number"}},
        {512,
         "000002040",
         {},
         1,
         title,
         1,
         {"record 1: the URL's length prefix is 2040, larger than its field of 2039"}},
        {2560,
         "-00000004",
         {},
         1,
         title,
         1,
         {"record 1: the username's length prefix is not a number"}},
        {3072,
         "000000300",
         {},
         1,
         title,
         1,
         {"record 1: the password's length prefix is 300, larger than its field of 247"}},
        {3070, QByteArray("\x07\x00", 2), {}, 1, title, 2, {unknown(7)}},
        {3070, QByteArray("\xff\xff", 2), {}, 1, title, 2, {unknown(-1)}},
        {3070, QByteArray("\x00\x80", 2), {}, 1, title, 2, {unknown(-32768)}},
        {-1,
         {},
         QByteArray(LinksRecord::kSize, '\0'),
         2,
         title,
         1,
         {"record 2: the title's length prefix is not a number",
          "record 2: the URL's length prefix is not a number",
          "record 2: the username's length prefix is not a number",
          "record 2: the logon method 0 is unknown (read as Direct-Enter)",
          "record 2: the password's length prefix is not a number"}},
        {-1,
         {},
         QByteArray(100, ' '),
         1,
         title,
         1,
         {"the last 100 bytes of the file are not a whole record of 3584 bytes and were not "
          "loaded"}},
    };
    for (const Case& c : cases) {
        QByteArray bytes = good;
        if (c.at >= 0)
            bytes.replace(c.at, c.patch.size(), c.patch);
        bytes += c.append;
        ASSERT_TRUE(putFile(file(), bytes));
        const LoadResult res = load();
        const QString at = c.skipped.value(0);
        EXPECT_FALSE(res.readError) << qPrintable(at);
        ASSERT_EQ(res.rows.size(), c.rows) << qPrintable(at);
        EXPECT_EQ(res.rows[0].text, c.firstTitle) << qPrintable(at);
        EXPECT_EQ(res.rows[0].icon, c.firstIcon) << qPrintable(at);
        EXPECT_EQ(res.rows.back().key,
                  QStringLiteral("K%1P").arg(c.rows) + *res.rows.back().passwordCipher());
        EXPECT_EQ(res.skipped, c.skipped);
        EXPECT_TRUE(res.damaged());
        EXPECT_EQ(fileBytes(file()), bytes) << "loading never changes a damaged file";
    }
}

TEST_F(StoreFolderList, AnotherPasswordGivesOtherTextOfTheSameLength) {
    ASSERT_TRUE(putFile(file(), blob(kStored)));
    const LoadResult res = loadFolderList(dir(), crypt, "wicket", false);
    ASSERT_EQ(res.rows.size(), 3u);
    EXPECT_FALSE(res.damaged());
    EXPECT_EQ(res.rows[1].text.size(), 4);
    EXPECT_NE(res.rows[1].text, "Mail");
    EXPECT_EQ(res.rows[1].sub[3].size(), QStringLiteral("https://mail.example/").size());
}
