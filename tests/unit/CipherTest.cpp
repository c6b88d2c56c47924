#include "crypto/Ansi.h"
#include "crypto/ModCrypt.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <functional>

using namespace vqx;

// Expected bytes computed outside the project with Python 3:
//   import hashlib
//   def rc4(key, data):
//       s = list(range(256)); j = 0
//       for i in range(256):
//           j = (j + s[i] + key[i % len(key)]) % 256; s[i], s[j] = s[j], s[i]
//       i = j = 0; out = bytearray()
//       for b in data:
//           i = (i + 1) % 256; j = (j + s[i]) % 256; s[i], s[j] = s[j], s[i]
//           out.append(b ^ s[(s[i] + s[j]) % 256])
//       return bytes(out)
//   key = lambda pw: hashlib.md5(pw.encode('cp1252')).digest()[:5] + bytes(11)
//   rc4(key(password), text.encode('cp1252')).hex()
TEST(Cipher, KnownAnswersMatchTheWindowsProgram) {
    struct Case {
        QString password;
        QString text;
        const char* hex;
    };
    const Case cases[] = {
        {QStringLiteral("Wicket"), QStringLiteral("Wicket"), "40b0029a344b"},
        {QStringLiteral("Wicket"), QStringLiteral("123456789"), "26eb52c5640955ca57"},
        // Letter case changes the key.
        {QStringLiteral("wicket"), QStringLiteral("123456789"), "4032898519ada44021"},
        // Windows-1252 bytes on both sides, the euro sign included.
        {QStringLiteral("pässwörd"), QStringLiteral("Grüße €uro"), "398463805aa6f09bc623"},
        {QStringLiteral("p"), QStringLiteral("https://example.com/login?a=1&b=2"),
         "6a1c4240050410850ab77963993ba3d0f9f488cae91afec987dab378dac5fca69c"},
        {QStringLiteral("Wicket"), QString(), ""},
    };
    ModCrypt crypt;
    CryptSession session(crypt);
    for (const Case& c : cases) {
        const QString cipher = crypt.EncryptStr(c.text, c.password);
        EXPECT_EQ(cipher.size(), c.text.size());
        EXPECT_EQ(toAnsi(cipher).toHex(), QByteArray(c.hex)) << qPrintable(c.password);
        EXPECT_EQ(crypt.EncryptStr(c.text, c.password), cipher)
            << "no salt: same input, same output";
        EXPECT_EQ(crypt.DecryptStr(cipher, c.password), c.text);
    }
}

TEST(Cipher, WithoutContextReportsAndReturnsEmpty) {
    QStringList errors;
    ModCrypt crypt([&](const QString& e) { errors << e; });
    EXPECT_EQ(crypt.EncryptStr(QStringLiteral("abc"), QStringLiteral("pw")), QString());
    EXPECT_EQ(errors, QStringList{QStringLiteral("Not connected to CSP")});
    crypt.CryptInit();
    EXPECT_EQ(crypt.EncryptStr(QStringLiteral("abc"), QStringLiteral("pw")).size(), 3);
    crypt.CryptDone();
    EXPECT_EQ(crypt.DecryptStr(QStringLiteral("abc"), QStringLiteral("pw")), QString());
    EXPECT_EQ(errors.size(), 2);
}

TEST(Cipher, WrongPasswordGivesOtherTextOfSameLength) {
    ModCrypt crypt;
    CryptSession session(crypt);
    const QString cipher = crypt.EncryptStr(QStringLiteral("secret text"), QStringLiteral("right"));
    const QString wrong = crypt.DecryptStr(cipher, QStringLiteral("wrong"));
    EXPECT_EQ(wrong.size(), 11);
    EXPECT_NE(wrong, QStringLiteral("secret text"));
}

TEST(Ansi, EveryByteSurvivesTheRoundTrip) {
    QByteArray all(256, '\0');
    for (int i = 0; i < 256; ++i)
        all[i] = static_cast<char>(i);
    const QString text = fromAnsi(all);
    EXPECT_EQ(text.at(0x80), QChar(0x20AC));
    EXPECT_EQ(text.at(0x81), QChar(0x81));
    EXPECT_EQ(toAnsi(text), all);
    EXPECT_EQ(toAnsi(QStringLiteral("a\u4E2Db")), QByteArray("a?b"));
}

namespace {

// Text in a heap buffer of its own, as typed text and decrypted values are (literals are not).
QString heap(const char* text) {
    return QString::fromLatin1(text);
}

bool allZero(const QChar* p, qsizetype n) {
    for (qsizetype i = 0; i < n; ++i)
        if (p[i] != QChar(0))
            return false;
    return true;
}

} // namespace

// The buffer itself is overwritten: a copy sharing it (implicit sharing) reads zeros after the
// wipe, and so does the room around the text that earlier, longer contents used.
TEST(Wipe, OverwritesTheBufferThatCopiesStillShare) {
    const struct {
        const char* what;
        std::function<void(QString&)> shape; // what the text went through before the wipe
        qsizetype before, after;             // units readable around the copy's text
    } cases[] = {
        {"as made", [](QString&) {}, 0, 0},
        {"chopped: the old end stays in the buffer", [](QString& s) { s.chop(4); }, 0, 4},
        {"front removed: the old start stays before it", [](QString& s) { s.remove(0, 3); }, 3, 0},
    };
    for (const auto& c : cases) {
        QString secret = heap("s3cret pass");
        c.shape(secret);
        const QString copy = secret; // e.g. a box or a row still holding it
        const QChar* p = copy.constData();
        const qsizetype size = copy.size();
        wipe(secret);
        EXPECT_TRUE(secret.isEmpty()) << c.what;
        EXPECT_EQ(copy.constData(), p) << c.what;
        EXPECT_EQ(copy.size(), size) << c.what;
        EXPECT_TRUE(allZero(p - c.before, c.before + size + c.after)) << c.what;
    }

    QByteArray bytes("k3y bytes");
    const QByteArray copy = bytes;
    const char* p = copy.constData();
    wipe(bytes);
    EXPECT_TRUE(bytes.isEmpty());
    EXPECT_EQ(copy.size(), 9);
    EXPECT_EQ(QByteArray(p, 9), QByteArray(9, '\0'));
}

// Static data has nothing to write into (it may be read-only memory): only let go.
TEST(Wipe, StaticAndEmptyTextIsOnlyLetGo) {
    static const QChar raw[] = {u'r', u'a', u'w'};
    static const char rawBytes[] = "raw";
    QString texts[] = {QStringLiteral("literal"), QString::fromRawData(raw, 3), QString(),
                       QStringLiteral("")};
    for (QString& t : texts) {
        wipe(t);
        EXPECT_TRUE(t.isEmpty());
    }
    QByteArray arrays[] = {QByteArrayLiteral("literal"), QByteArray::fromRawData(rawBytes, 3),
                           QByteArray()};
    for (QByteArray& b : arrays) {
        wipe(b);
        EXPECT_TRUE(b.isEmpty());
    }
    EXPECT_EQ(QStringLiteral("literal"), QLatin1String("literal"));
    EXPECT_EQ(QString(raw, 3), QLatin1String("raw"));
    EXPECT_EQ(QByteArray(rawBytes), QByteArray("raw"));
}

TEST(Wipe, SecretCopyHasItsOwnBufferAndReleaseSecretSparesAKeptOne) {
    const QString typed = heap("in the box");
    QString copy = secretCopy(typed);
    EXPECT_EQ(copy, typed);
    EXPECT_NE(copy.constData(), typed.constData());
    wipe(copy);
    EXPECT_EQ(typed, QLatin1String("in the box"));
    EXPECT_TRUE(secretCopy(QString()).isNull());
    EXPECT_FALSE(secretCopy(heap("")).isNull());
    const QByteArray bytes("bytes");
    EXPECT_NE(secretCopy(bytes).constData(), bytes.constData());
    EXPECT_TRUE(secretCopy(QByteArray()).isNull());

    // A receiver kept the text: it stays; this holder only lets go.
    QString sent = heap("typed key");
    const QString kept = sent;
    releaseSecret(sent);
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_EQ(kept, QLatin1String("typed key"));
}

// The cipher keeps the last password's key schedule and wipes its copy of the password when
// the context goes: the caller's password (the window password) must stay whole.
TEST(Cipher, ContextEndLeavesTheCallersPasswordWhole) {
    const QString password = heap("window pw");
    ModCrypt crypt;
    {
        CryptSession session(crypt);
        EXPECT_EQ(crypt.DecryptStr(crypt.EncryptStr(heap("abc"), password), password),
                  QLatin1String("abc"));
    }
    EXPECT_EQ(password, QLatin1String("window pw"));
}
