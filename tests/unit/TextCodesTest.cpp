/*
 * Unit tests for the text helpers in base/Module1.h. They cover nine-digit padding, a
 * length-prefixed code with three digits per character and random filler, symbol substitution
 * between two 64-symbol alphabets, URL normalising, cutting at NUL, directory and file existence
 * checks, fixed-size length-prefixed byte fields, and a tick-counter wait. Most tests run table
 * rows through one helper and compare the result with the expected text or code, so a new edge
 * case goes in as a new row. Only the WaitMs test builds a QCoreApplication, because the wait must
 * handle posted events.
 */
#include "base/Module1.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

using namespace vqx;

// Nine digits with leading zeros: 999999999 still fits, while 1000000000 would need ten digits and
// gives an empty string.
TEST(TextCodes, PadNine) {
    EXPECT_EQ(PadNine(0), QStringLiteral("000000000"));
    EXPECT_EQ(PadNine(503), QStringLiteral("000000503"));
    EXPECT_EQ(PadNine(999999999), QStringLiteral("999999999"));
    EXPECT_EQ(PadNine(1000000000), QString());
}

TEST(TextCodes, DigitCodeRoundTrips) {
    // One row per text: width goes in and DigitEncode may raise it, expectedWidth is the value it
    // must hold afterwards, and decoded is what DigitDecode must give back.
    struct Case {
        QString text;
        int width;
        int expectedWidth;
        QString decoded;
    };
    // The two-digit length field can state at most 99 characters, so the round trip keeps only the
    // first 99 of these 150.
    const QString long150(150, QLatin1Char('x'));
    const Case cases[] = {
        {QString(), 99, 99, QString()},
        {QStringLiteral("abcde"), 99, 99, QStringLiteral("abcde")},
        {QStringLiteral("Grüße"), 5, 5, QStringLiteral("Grüße")},
        {QStringLiteral("short"), 2, 5, QStringLiteral("short")}, // width raised to the length
        {QString(99, QLatin1Char('y')), 99, 99, QString(99, QLatin1Char('y'))},
        {long150, 99, 99, long150.left(99)},
        {QStringLiteral("  padded  "), 99, 99, QStringLiteral("padded")}, // decoding trims
        // ... blanks only: tabs and line breaks belong to the text
        {QStringLiteral("\tpw\r\n"), 99, 99, QStringLiteral("\tpw\r\n")},
        {QStringLiteral(" \t pw \n "), 99, 99, QStringLiteral("\t pw \n")},
    };
    for (const Case& c : cases) {
        // A copy, because DigitEncode takes the width by reference and may write a larger one
        // back, as in the "short" row where 2 becomes 5.
        int width = c.width;
        const QString code = DigitEncode(c.text, width);
        EXPECT_EQ(width, c.expectedWidth);
        // Two length digits plus three digits per slot, whatever the text's length: width 99 gives
        // 2 + 297 = 299 characters.
        EXPECT_EQ(code.size(), 2 + 3 * c.expectedWidth);
        // The length prefix holds the text's size capped at 99, so the 150-character row reads 99.
        EXPECT_EQ(code.left(2).toInt(), std::min<int>(c.text.size(), 99));
        EXPECT_EQ(DigitDecode(code), c.decoded) << qPrintable(c.text);
    }
    int w = 99;
    // The code starts with the length as 05 and then gives each character as three decimal digits,
    // so these first 17 characters are fixed and the rest of the 99 slots are filler.
    EXPECT_TRUE(
        DigitEncode(QStringLiteral("abcde"), w).startsWith(QStringLiteral("05097098099100101")));
    // The filler is random printable text and is ignored by decoding.
    const QString code = DigitEncode(QStringLiteral("ab"), w);
    // Slot k (counting from 1) starts at 2 + 3*(k-1) = 3k - 1. Slots 1 and 2 hold "ab", so slots 3
    // to 99 are filler, and each must be a printable ASCII code from 32 to 126.
    for (int k = 3; k <= 99; ++k) {
        const int v = code.mid(3 * k - 1, 3).toInt();
        EXPECT_GE(v, 32);
        EXPECT_LE(v, 126);
    }
}

TEST(TextCodes, DigitDecodeOfEmptyAndBlanks) {
    EXPECT_EQ(DigitDecode(QString()), QString());
    // Length 3 followed by three blank slots: trimming removes the blanks and nothing is left.
    EXPECT_EQ(DigitDecode(QStringLiteral("03032032032")), QString());
    // The prefix claims two characters but only one slot follows; decoding keeps what is there and
    // does not fail.
    EXPECT_EQ(DigitDecode(QStringLiteral("02065")), QStringLiteral("A")); // cut field
    // 299 NULs is the size of a width-99 code that was never filled in, and it must decode to
    // empty.
    EXPECT_EQ(DigitDecode(QString(299, QChar(0))), QString());            // never written
}

// Both alphabets must hold 64 distinct symbols, and translating the whole first alphabet must give
// the second symbol for symbol.
TEST(TextCodes, SubstTextUsesTheAlphabets) {
    const QString& a = SubstFirstAlphabet();
    const QString& b = SubstSecondAlphabet();
    ASSERT_EQ(a.size(), 64);
    ASSERT_EQ(b.size(), 64);
    for (const QString* alphabet : {&a, &b})
        for (const QChar c : *alphabet)
            EXPECT_EQ(alphabet->count(c), 1) << "symbols are distinct";
    EXPECT_NE(a, b);
    EXPECT_EQ(SubstText(QString()), QString());
    EXPECT_EQ(SubstText(a), b);
    // Characters outside the alphabets pass through unchanged.
    EXPECT_EQ(SubstText(QStringLiteral("- .")), QStringLiteral("- .")); // not in the alphabet
}

TEST(TextCodes, FixURL) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""},
        {"www.example.com", "http://example.com"},
        {"WWW.Example.com/x", "http://Example.com/x"},
        {"https://a.b/c\\d", "https://a.b/c\\d"},
        {"http://a.b", "http://a.b"},
        {"HTTP://A.B", "HTTP://A.B"},
        {"example.com", "example.com"},
        {"C:\\My Folder\\My File.htm", "file:///C:/My%20Folder/My%20File.htm"},
        {"file://C:\\a b\\c.htm", "file:///C:/a%20b/c.htm"},
        {"file:///C:\\a\\c.htm", "file:///C:/a/c.htm"},
        // An absolute path on this system is a local file as well.
        {"/home/a b/x.htm", "file:///home/a%20b/x.htm"},
        {"//server/share", "//server/share"},
        {"www.", "www."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FixURL(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

// Everything from the first NUL on is dropped; a string without a NUL comes back whole.
TEST(TextCodes, CutAtNul) {
    EXPECT_EQ(CutAtNul(QString()), QString());
    EXPECT_EQ(CutAtNul(QStringLiteral("abc")), QStringLiteral("abc"));
    EXPECT_EQ(CutAtNul(QStringLiteral("ab") + QChar(0) + QStringLiteral("cd")),
              QStringLiteral("ab"));
}

// Both checks return 0 when the path exists as the kind asked for, kWrongKind when it exists as
// the other kind, and ENOENT when nothing is there. An empty path must not give 0.
TEST(TextCodes, DirAndFileMissing) {
    QTemporaryDir tmp;
    const QString file = tmp.filePath(QStringLiteral("f.txt"));
    // An empty file is enough, since only its existence and kind are checked.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_EQ(DirMissing(tmp.path()), 0);
    EXPECT_EQ(DirMissing(file), kWrongKind);
    EXPECT_EQ(DirMissing(tmp.filePath(QStringLiteral("none"))), ENOENT);
    EXPECT_EQ(FileMissing(file), 0);
    EXPECT_EQ(FileMissing(tmp.path()), kWrongKind);
    EXPECT_EQ(FileMissing(tmp.filePath(QStringLiteral("none"))), ENOENT);
    EXPECT_NE(FileMissing(QString()), 0);
    // GetWinDir's result ends with a slash.
    EXPECT_EQ(GetWinDir().back(), QLatin1Char('/'));
}

TEST(TextCodes, LengthPrefixedFields) {
    const struct {
        const char* field; // 20 bytes: 9-digit prefix, 11 characters of room
        const char* value;
        bool damaged;
    } cases[] = {
        {"000000003abc        ", "abc", false},
        {"000000000           ", "", false},
        {"                    ", "", false},           // never written
        {"000000099abcdefghijk", "abcdefghijk", true}, // longer than the field: clamped
        {"xyz000003abc        ", "", true},            // not a number: 0
        {"-00000003abc        ", "", true},
        {"00000  03abc        ", "abc", true}, // blanks inside the number are passed over
        {"00000000:abc        ", "", true},    // ':' and '?' sit just past the digits
        {"0000000?3abc        ", "", true},
    };
    // A blank field counts as never written, so it is empty but not damaged. A length above the 11
    // bytes of room is clamped. Non-digits at the start read as 0 and mark damage. Blanks inside
    // the digits are skipped but still mark damage.
    for (const auto& c : cases) {
        const PrefixedField f = ReadPrefixedField(c.field, 20);
        EXPECT_EQ(f.value, QByteArray(c.value)) << c.field;
        EXPECT_EQ(f.damaged, c.damaged) << c.field;
    }
    // The buffer is filled with x first, so the check shows that the write covers all 20 bytes,
    // padding included.
    QByteArray out(20, 'x');
    WritePrefixedField(out.data(), 20, "abc");
    EXPECT_EQ(out, QByteArray("000000003abc        "));
    // 16 characters go into 11 bytes of room: the prefix records 11 and only the first 11
    // characters are kept.
    WritePrefixedField(out.data(), 20, "0123456789abcdef");
    EXPECT_EQ(out, QByteArray("0000000110123456789a"));
}

// A QCoreApplication has to exist so that WaitMs can process the queued event posted below.
TEST(WaitMs, SurvivesTickWrapAround) {
    int argc = 1;
    char name[] = "t";
    char* argv[] = {name};
    QCoreApplication app(argc, argv);
    // A counter that starts just below the wrap and advances 7 ms per reading.
    quint32 now = 0xFFFFFFF0u;
    // Each call to the clock lambda counts one reading, returns the current value and then
    // advances it by 7.
    int readings = 0;
    // The start reading plus eight more: after 7 steps only 49 ms have passed, and after 8 steps
    // the 56 ms reach 50.
    WaitMs(50, [&] {
        ++readings;
        const quint32 t = now;
        now += 7;
        return t;
    });
    // 50 ms elapse after 8 steps of 7 ms: the wrap neither ends nor stretches the wait.
    EXPECT_EQ(readings, 1 + 8);
    // Tick differences are taken modulo 2^32: 0x10 - 0xFFFFFFF0 wraps to 0x20, which is 32 ms.
    EXPECT_EQ(TickElapsed(0xFFFFFFF0u, 0x10u), 0x20);

    // The real clock: events posted during the wait are processed.
    bool ran = false;
    // Queued, so the lambda runs only when events are processed; ran turns true only if WaitMs
    // pumps events while it waits.
    QMetaObject::invokeMethod(
        &app, [&] { ran = true; }, Qt::QueuedConnection);
    WaitMs(30);
    EXPECT_TRUE(ran);
}
