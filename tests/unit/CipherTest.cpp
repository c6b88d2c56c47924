#include "crypto/Ansi.h"
#include "crypto/ModCrypt.h"

#include <QStringList>

#include <gtest/gtest.h>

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
