#include "crypto/StrongKey.h"
#include "store/StrongLinks.h"

#include <QByteArray>

#include <gtest/gtest.h>
#include <sodium.h>

#include <cstring>
#include <map>
#include <type_traits>

using namespace vqx;

namespace {

// The smallest cost the library allows: the tests check the format, not the cost.
const KdfParams kFast{crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};

QByteArray keyBytes(const SecretBytes& key) {
    return QByteArray(reinterpret_cast<const char*>(key.data()), qsizetype(key.size()));
}

struct Store {
    KeyCreate made;
    explicit Store(const QString& password = QStringLiteral("Wicket"))
        : made(createKeyFile(password, &kFast)) {}
};

LinksRecord sample(int i) {
    LinksRecord r;
    const QString titles[] = {QStringLiteral(u"Τράπεζα Αθηνών"), QStringLiteral(u"Почта России"),
                              QStringLiteral(u"楽天銀行ログイン"), QStringLiteral("Plain bank")};
    r.title = titles[i % 4] + QString::number(i);
    r.url = QStringLiteral("https://example.org/logon/%1").arg(i);
    r.username = QStringLiteral(u"ユーザー%1").arg(i);
    r.method = qint16(kAutoEnter + i % 3);
    r.userBox = QStringLiteral("login");
    r.userId = QStringLiteral(u"имя");
    r.passBox = QStringLiteral("pw");
    r.passId = QString();
    return r;
}

QString samplePassword(int i) {
    return QStringLiteral(u"пароль-パス-%1").arg(i);
}

QList<QByteArray> sampleRecords(int n) {
    QList<QByteArray> out;
    for (int i = 0; i < n; ++i) {
        QByteArray rec(LinksRecord::kSize, ' ');
        encodeStrongRecord(rec.data(), sample(i), samplePassword(i));
        out << rec;
    }
    return out;
}

// Index -> record as delivered.
std::map<quint32, QByteArray> decodeAll(const QByteArray& file, const Store& s,
                                        StrongLinksOpen& result) {
    std::map<quint32, QByteArray> got;
    result =
        decodeStrongLinks(file, s.made.storeKey, s.made.info, [&got](quint32 i, const char* rec) {
            EXPECT_EQ(got.count(i), 0u) << "record " << i << " twice";
            got[i] = QByteArray(rec, LinksRecord::kSize);
        });
    return got;
}

void flipBit(QByteArray& b, qsizetype at) {
    b[at] = char(b[at] ^ 0x10);
}

// Record `i` of a links file sealed again, as the format says, around the compact body `body`
// (each field's length and used bytes, zeros to a whole number of 256-byte blocks): the way to
// make a record whose seal opens but whose fields do not fit.
QByteArray resealed(QByteArray file, int i, const QByteArray& body, const SecretBytes& storeKey,
                    const KeyFileInfo& store) {
    QByteArray padded = body;
    padded.append(QByteArray((256 - padded.size() % 256) % 256, '\0'));
    unsigned char key[crypto_aead_xchacha20poly1305_ietf_KEYBYTES];
    crypto_kdf_derive_from_key(key, sizeof key, 2, "VQXlinks", storeKey.data());
    auto* rec = reinterpret_cast<unsigned char*>(file.data()) + StrongLinks::kHeaderSize +
                i * StrongLinks::kRecordSize;
    unsigned char ad[4 + 2 + 16 + 16 + 4];
    std::memcpy(ad, "VQXS\x01\x00", 6);
    std::memcpy(ad + 6, store.storeId.data(), 16);
    std::memcpy(ad + 22, rec, 20); // the claimed file id and index
    std::memset(rec + 44, 0, StrongLinks::kRecordSize - 44);
    const int sealed = int(padded.size()) + crypto_aead_xchacha20poly1305_ietf_ABYTES;
    rec[44] = static_cast<unsigned char>(sealed & 0xFF);
    rec[45] = static_cast<unsigned char>(sealed >> 8);
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        rec + 48, nullptr, reinterpret_cast<const unsigned char*>(padded.constData()),
        size_t(padded.size()), ad, sizeof ad, nullptr, rec + 20, key);
    sodium_memzero(key, sizeof key);
    return file;
}

// The compact body of a 3584-byte record: each field's 16-bit length and its bytes with the
// trailing blanks dropped; `widen` adds to the title's length (a length beyond its width).
QByteArray compactBody(const QByteArray& record, int widen = 0) {
    const int fields[][2] = {{0, 512},   {512, 2048}, {2560, 510}, {3070, 2}, {3072, 256},
                             {3328, 64}, {3392, 64},  {3456, 64},  {3520, 64}};
    QByteArray out;
    for (const auto& f : fields) {
        int used = f[1];
        while (used > 0 && record[f[0] + used - 1] == ' ')
            --used;
        const int claim = f[0] == 0 ? used + widen : used;
        out.append(char(claim & 0xFF)).append(char(claim >> 8));
        out.append(record.mid(f[0], f[0] == 0 ? claim : used));
    }
    return out;
}

} // namespace

// A key file opens with its password to the store key it was made with; a wrong password is
// told apart from damage; a password change keeps the store key and the store id and drops the
// old password.
TEST(StrongKeyFile, OpensRewrapsAndTellsAWrongPassword) {
    const Store s;
    ASSERT_TRUE(s.made.ok()) << s.made.error.toStdString();
    ASSERT_EQ(s.made.file.size(), KeyFileInfo::kSize);
    EXPECT_FALSE(s.made.file.contains(keyBytes(s.made.storeKey))) << "store key in clear";

    KeyOpen opened = openKeyFile(s.made.file, QStringLiteral("Wicket"));
    ASSERT_TRUE(opened.ok()) << opened.error.toStdString();
    EXPECT_EQ(keyBytes(opened.storeKey), keyBytes(s.made.storeKey));
    EXPECT_EQ(opened.info.storeId, s.made.info.storeId);
    EXPECT_EQ(opened.info.kdf.opslimit, kFast.opslimit);

    const KeyOpen wrong = openKeyFile(s.made.file, QStringLiteral("wicket"));
    EXPECT_EQ(wrong.fault, KeyFault::WrongPassword);
    EXPECT_TRUE(wrong.storeKey.empty());

    const QByteArray rewrapped =
        rewrapKeyFile(opened.info, opened.storeKey, QStringLiteral(u"Κωδικός"), &kFast);
    ASSERT_EQ(rewrapped.size(), KeyFileInfo::kSize);
    EXPECT_EQ(openKeyFile(rewrapped, QStringLiteral("Wicket")).fault, KeyFault::WrongPassword);
    const KeyOpen again = openKeyFile(rewrapped, QStringLiteral(u"Κωδικός"));
    ASSERT_TRUE(again.ok()) << again.error.toStdString();
    EXPECT_EQ(keyBytes(again.storeKey), keyBytes(s.made.storeKey));
    EXPECT_EQ(again.info.storeId, s.made.info.storeId);
    EXPECT_NE(again.info.salt, s.made.info.salt);
}

// A bit flipped in any part of the key file, or the file cut or lengthened, reads as damage,
// never as a wrong password; the right password does not open it either.
TEST(StrongKeyFile, EveryPartsDamageIsNamedAsDamage) {
    const Store s;
    ASSERT_TRUE(s.made.ok());
    const struct {
        const char* part;
        int at;
    } parts[] = {{"magic", 0},       {"version", 4},    {"kdf id", 6},      {"passes", 8},
                 {"memory", 16},     {"salt", 24},      {"store id", 40},   {"nonce", 56},
                 {"sealed key", 80}, {"seal tag", 120}, {"check sum", 128}, {"check sum end", 159}};
    for (const auto& p : parts) {
        SCOPED_TRACE(p.part);
        QByteArray bad = s.made.file;
        flipBit(bad, p.at);
        const KeyOpen r = openKeyFile(bad, QStringLiteral("Wicket"));
        EXPECT_EQ(r.fault, KeyFault::Damaged) << r.error.toStdString();
        EXPECT_FALSE(r.error.isEmpty());
        EXPECT_TRUE(r.storeKey.empty());
    }
    EXPECT_EQ(openKeyFile(s.made.file.left(KeyFileInfo::kSize - 1), QStringLiteral("Wicket")).fault,
              KeyFault::Damaged);
    EXPECT_EQ(openKeyFile(s.made.file + '\0', QStringLiteral("Wicket")).fault, KeyFault::Damaged);
    EXPECT_EQ(openKeyFile(QByteArray(), QStringLiteral("Wicket")).fault, KeyFault::Damaged);
}

// The key holder cannot be copied, hands its memory over on a move, and wipe() zeroes the very
// bytes the key was in.
TEST(StrongKeyFile, KeyHolderIsWipedAndNeverCopied) {
    static_assert(!std::is_copy_constructible_v<SecretBytes>);
    static_assert(!std::is_copy_assignable_v<SecretBytes>);
    Store s;
    ASSERT_TRUE(s.made.ok());
    SecretBytes key = std::move(s.made.storeKey);
    EXPECT_TRUE(s.made.storeKey.empty());
    ASSERT_EQ(key.size(), size_t(kStoreKeySize));
    const unsigned char* raw = key.data();
    ASSERT_FALSE(sodium_is_zero(raw, kStoreKeySize));
    key.wipe();
    EXPECT_TRUE(key.empty());
    EXPECT_EQ(key.data(), nullptr);
    EXPECT_TRUE(sodium_is_zero(raw, kStoreKeySize)); // still mapped until destruction
}

// Records sealed into a links file come back as they went in, texts in any script included;
// texts too long are cut at a character, never inside one.
TEST(StrongLinksFile, RoundTripKeepsEveryField) {
    const Store s;
    ASSERT_TRUE(s.made.ok());
    // 600 records: opened in two batches, each split between two threads.
    for (const int n : {0, 1, 5, 600}) {
        SCOPED_TRACE(n);
        const QList<QByteArray> records = sampleRecords(n);
        const Result<QByteArray> file = encodeStrongLinks(records, s.made.storeKey, s.made.info);
        ASSERT_TRUE(file.ok()) << file.error().toStdString();
        ASSERT_TRUE(isStrongLinks(*file));
        ASSERT_EQ(file->size(), StrongLinks::kHeaderSize + n * StrongLinks::kRecordSize);
        if (n > 0) {
            EXPECT_FALSE(file->contains(sample(0).title.toUtf8())) << "a title in clear";
        }
        StrongLinksOpen result;
        const auto got = decodeAll(*file, s, result);
        EXPECT_TRUE(result.sound()) << result.error.toStdString();
        ASSERT_EQ(got.size(), size_t(n));
        for (int i = 0; i < n; ++i) {
            QString password;
            const LinksRecord r = decodeStrongRecord(got.at(quint32(i)).constData(), &password);
            const LinksRecord want = sample(i);
            EXPECT_TRUE(r.damage.isEmpty()) << r.damage.join(u';').toStdString();
            EXPECT_EQ(r.title, want.title);
            EXPECT_EQ(r.url, want.url);
            EXPECT_EQ(r.username, want.username);
            EXPECT_EQ(r.method, want.method);
            EXPECT_EQ(password, samplePassword(i));
            EXPECT_EQ(r.userBox, want.userBox);
            EXPECT_EQ(r.userId, want.userId);
            EXPECT_EQ(r.passId, want.passId);
        }
    }
    // Two-byte characters into a title of 503 bytes: 251 characters, no broken one.
    LinksRecord longOne;
    longOne.title = QString(600, QChar(0x00E9));
    QByteArray rec(LinksRecord::kSize, ' ');
    encodeStrongRecord(rec.data(), longOne, QString());
    const LinksRecord back = decodeStrongRecord(rec.constData());
    EXPECT_TRUE(back.damage.isEmpty()) << back.damage.join(u';').toStdString();
    EXPECT_EQ(back.title, QString(251, QChar(0x00E9)));
}

// Every way a links file can be damaged is named, and every sound record is still delivered
// under its own index.
TEST(StrongLinksFile, EveryDamageIsNamedAndNothingElseLost) {
    using K = StrongDamage::Kind;
    const Store s;
    ASSERT_TRUE(s.made.ok());
    const QList<QByteArray> records = sampleRecords(4);
    const QByteArray good = *encodeStrongLinks(records, s.made.storeKey, s.made.info);
    const QByteArray otherFolder =
        *encodeStrongLinks(sampleRecords(4), s.made.storeKey, s.made.info);
    constexpr int H = StrongLinks::kHeaderSize, R = StrongLinks::kRecordSize;
    auto rec = [&](int i) { return H + i * R; };
    // Where record i's seal ends (its tag's last byte is just before): zeros follow.
    auto sealEnd = [&](int i) {
        return rec(i) + 48 + quint8(good[rec(i) + 44]) + 256 * quint8(good[rec(i) + 45]);
    };
    auto reseal = [&](int i, const QByteArray& body) {
        return resealed(good, i, body, s.made.storeKey, s.made.info);
    };
    auto flipped = [&](int at) {
        QByteArray b = good;
        flipBit(b, at);
        return b;
    };

    struct Expect {
        K kind;
        int position, index;
    };
    const struct Case {
        const char* name;
        QByteArray file;
        std::vector<Expect> damage;
        std::vector<quint32> delivered;
    } cases[] = {
        {"header version", flipped(4), {{K::HeaderChanged, -1, -1}}, {0, 1, 2, 3}},
        {"header store id", flipped(8), {{K::HeaderChanged, -1, -1}}, {0, 1, 2, 3}},
        {"header file id", flipped(30), {{K::HeaderChanged, -1, -1}}, {0, 1, 2, 3}},
        {"header count", flipped(40), {{K::HeaderChanged, -1, -1}}, {0, 1, 2, 3}},
        {"header reserved", flipped(45), {{K::HeaderChanged, -1, -1}}, {0, 1, 2, 3}},
        {"header check", flipped(60), {{K::HeaderChanged, -1, -1}}, {0, 1, 2, 3}},
        {"record's file id", flipped(rec(1) + 3), {{K::Changed, 1, -1}}, {0, 2, 3}},
        {"record's index", flipped(rec(1) + 16), {{K::Changed, 1, -1}}, {0, 2, 3}},
        {"record's nonce", flipped(rec(1) + 30), {{K::Changed, 1, -1}}, {0, 2, 3}},
        {"record's sealed size", flipped(rec(2) + 45), {{K::Changed, 2, -1}}, {0, 1, 3}},
        {"record's reserved", flipped(rec(2) + 46), {{K::Changed, 2, -1}}, {0, 1, 3}},
        {"record's first sealed byte", flipped(rec(2) + 48), {{K::Changed, 2, -1}}, {0, 1, 3}},
        {"record's sealed text", flipped(rec(2) + 100), {{K::Changed, 2, -1}}, {0, 1, 3}},
        {"record's tag", flipped(sealEnd(3) - 1), {{K::Changed, 3, -1}}, {0, 1, 2}},
        {"record's zeros after the seal", flipped(sealEnd(3)), {{K::Changed, 3, -1}}, {0, 1, 2}},
        {"record's last byte", flipped(rec(3) + R - 1), {{K::Changed, 3, -1}}, {0, 1, 2}},
        // Sealed with the key (only a key holder can): the seal opens, the fields must fit.
        {"record sealed again as it was", reseal(1, compactBody(records[1])), {}, {0, 1, 2, 3}},
        {"a field's length beyond its width",
         reseal(1, compactBody(QByteArray(LinksRecord::kSize, 'x'), 1)),
         {{K::Malformed, 1, -1}},
         {0, 2, 3}},
        {"a length that runs past the body", // the title claims 300 bytes of the 254 left
         reseal(1, QByteArray("\x2c\x01", 2) + QByteArray(10, 'x')),
         {{K::Malformed, 1, -1}},
         {0, 2, 3}},
        {"bytes after the last field",
         reseal(1, compactBody(records[1]) + "x"),
         {{K::Malformed, 1, -1}},
         {0, 2, 3}},
        {"end cut inside a record", good.left(good.size() - 100), {{K::Cut, 3, -1}}, {0, 1, 2}},
        {"last record cut whole", good.left(rec(3)), {{K::Missing, -1, 3}}, {0, 1, 2}},
        {"record cut out of the middle",
         good.left(rec(1)) + good.mid(rec(2)),
         {{K::Missing, -1, 1}, {K::Moved, 1, 2}, {K::Moved, 2, 3}},
         {0, 2, 3}},
        {"record copied from another folder's file",
         good.left(rec(1)) + otherFolder.mid(rec(1), R) + good.mid(rec(2)),
         {{K::FromAnotherFile, 1, -1}},
         {0, 2, 3}},
        {"records swapped",
         good.left(rec(1)) + good.mid(rec(2), R) + good.mid(rec(1), R) + good.mid(rec(3)),
         {{K::Moved, 1, 2}, {K::Moved, 2, 1}},
         {0, 1, 2, 3}},
        {"record repeated",
         good.left(rec(2)) + good.mid(rec(1), R) + good.mid(rec(3)),
         {{K::Repeated, 2, 1}},
         {0, 1, 3}},
        {"record added", good + good.mid(rec(0), R), {{K::Repeated, 4, 0}}, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StrongLinksOpen result;
        const auto got = decodeAll(c.file, s, result);
        ASSERT_TRUE(result.ok()) << result.error.toStdString();
        ASSERT_EQ(result.damage.size(), qsizetype(c.damage.size()));
        for (size_t i = 0; i < c.damage.size(); ++i) {
            const StrongDamage& d = result.damage[qsizetype(i)];
            EXPECT_EQ(d.kind, c.damage[i].kind) << d.text().toStdString();
            EXPECT_EQ(d.position, c.damage[i].position) << d.text().toStdString();
            EXPECT_EQ(d.index, c.damage[i].index) << d.text().toStdString();
            EXPECT_FALSE(d.text().isEmpty());
        }
        std::vector<quint32> delivered;
        for (const auto& [index, bytes] : got) {
            delivered.push_back(index);
            EXPECT_EQ(bytes, records[qsizetype(index)]) << "record " << index;
        }
        EXPECT_EQ(delivered, c.delivered);
    }

    // Across the batches records are opened in: swapped over a batch's end, one changed.
    {
        SCOPED_TRACE("600 records");
        const QList<QByteArray> many = sampleRecords(600);
        QByteArray file = *encodeStrongLinks(many, s.made.storeKey, s.made.info);
        const QByteArray r511 = file.mid(rec(511), R);
        file.replace(rec(511), R, file.mid(rec(512), R));
        file.replace(rec(512), R, r511);
        flipBit(file, rec(300) + 1000);
        StrongLinksOpen result;
        const auto got = decodeAll(file, s, result);
        ASSERT_TRUE(result.ok());
        ASSERT_EQ(result.damage.size(), 3);
        EXPECT_EQ(result.damage[0].kind, K::Changed);
        EXPECT_EQ(result.damage[0].position, 300);
        EXPECT_EQ(result.damage[1].kind, K::Moved);
        EXPECT_EQ(result.damage[1].index, 512);
        EXPECT_EQ(result.damage[2].kind, K::Moved);
        EXPECT_EQ(result.damage[2].index, 511);
        EXPECT_EQ(got.size(), 599u);
        EXPECT_EQ(got.count(300), 0u);
        for (const auto& [index, bytes] : got)
            EXPECT_EQ(bytes, many[qsizetype(index)]) << "record " << index;
    }

    // Whole-file faults: nothing is delivered, and the fault is named.
    const Store other;
    const QByteArray foreign = *encodeStrongLinks(records, other.made.storeKey, other.made.info);
    const struct {
        const char* name;
        QByteArray file;
        StrongLinksOpen::Fatal fatal;
    } fatal[] = {
        {"another store's file", foreign, StrongLinksOpen::Fatal::AnotherStore},
        {"another store's empty file",
         *encodeStrongLinks(QList<QByteArray>(), other.made.storeKey, other.made.info),
         StrongLinksOpen::Fatal::AnotherStore},
        {"magic changed", flipped(1), StrongLinksOpen::Fatal::NotStrong},
        {"cut inside the header", good.left(H - 1), StrongLinksOpen::Fatal::NotStrong},
        {"a compatible file", records[0], StrongLinksOpen::Fatal::NotStrong},
    };
    for (const auto& f : fatal) {
        SCOPED_TRACE(f.name);
        StrongLinksOpen result;
        EXPECT_TRUE(decodeAll(f.file, s, result).empty());
        EXPECT_EQ(result.fatal, f.fatal);
        EXPECT_FALSE(result.error.isEmpty());
    }
    StrongLinksOpen noKey =
        decodeStrongLinks(good, SecretBytes(), s.made.info, [](quint32, const char*) {});
    EXPECT_EQ(noKey.fatal, StrongLinksOpen::Fatal::NoKey);
}

// However fast or slow the machine, the calibrated cost never falls below the library's
// moderate memory or two passes; a record's bytes that are not UTF-8 are named, not dropped.
TEST(StrongKeyFile, CalibrationKeepsTheFloorAndBadTextIsNamed) {
    const KdfParams p = calibrateKdf(0.001); // a target no machine meets: the floor
    EXPECT_GE(p.memlimit, std::uint64_t(crypto_pwhash_MEMLIMIT_MODERATE));
    EXPECT_GE(p.opslimit, 2u);

    QByteArray rec(LinksRecord::kSize, ' ');
    LinksRecord r = sample(1);
    encodeStrongRecord(rec.data(), r, samplePassword(1));
    rec[9] = char(0xFF); // the title's first byte
    QString password;
    const LinksRecord back = decodeStrongRecord(rec.constData(), &password);
    ASSERT_EQ(back.damage.size(), 1);
    EXPECT_TRUE(back.damage[0].contains(QStringLiteral("title"))) << back.damage[0].toStdString();
    EXPECT_EQ(back.url, r.url);
    EXPECT_EQ(password, samplePassword(1));
}
