/*
 * Tests the fixed-width binary settings record, the password record and date conversion against
 * byte layouts built apart from the readers. RecordBuilder writes little-endian numbers and
 * space-padded text at given offsets. settingsFixture uses it to lay out a 1313-byte settings
 * record filled with 0x5A, so any byte no field covers still has a known value. The settings tests
 * parse that record, write it back and compare byte ranges, then check the remembered-password
 * field width and short or missing files. The password and date tests compare against fixed
 * expected values.
 */
#include "base/OleDate.h"
#include "base/PasswordRecord.h"
#include "base/SettingsRecord.h"
#include "crypto/Ansi.h"
#include "crypto/ModCrypt.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cstring>

using namespace vqx;

namespace {

// Builds a settings record by hand at the documented offsets, independently of the reader.
class RecordBuilder {
public:
    // Starts with size bytes of fill; callers must keep offset plus width inside size, since the
    // copies below do no bounds check.
    explicit RecordBuilder(int size, char fill = '\0') : bytes(size, fill) {}
    // Converting before the raw copy gives the same bytes on any host; e.g. at<qint16>(144, -1)
    // writes FF FF at 144 and 145.
    template <typename T> RecordBuilder& at(int offset, T v) {
        v = qToLittleEndian(v);
        std::memcpy(bytes.data() + offset, &v, sizeof v);
        return *this;
    }
    // With truncation on, leftJustified pads with spaces or cuts to exactly width bytes, so
    // "Verdana" at width 128 takes 7 bytes plus 121 spaces and never spills into the field at 144.
    RecordBuilder& text(int offset, int width, const QByteArray& t) {
        QByteArray field = t.leftJustified(width, ' ', true);
        std::memcpy(bytes.data() + offset, field.constData(), width);
        return *this;
    }
    // Copies b as is, with no padding, for opaque bytes the reader should carry through unchanged.
    RecordBuilder& raw(int offset, const QByteArray& b) {
        std::memcpy(bytes.data() + offset, b.constData(), b.size());
        return *this;
    }
    QByteArray bytes;
};

QByteArray settingsFixture() {
    // Each field starts where the last ended: the 128-byte font name at 16 ends at 144, where the
    // qint16 starts, and the float follows at 146.
    RecordBuilder b(1313, '\x5A');
    b.at<float>(0, 120).at<float>(4, 240).at<float>(8, 9450).at<float>(12, 7080);
    b.text(16, 128, "Verdana").at<qint16>(144, -1).at<float>(146, 8.25f);
    b.at<float>(150, 6000).at<float>(154, 2000).at<float>(158, 2000);
    b.at<qint16>(162, 1).at<qint16>(164, 1).at<double>(166, 45000.5).at<float>(174, 6600);
    b.at<qint16>(178, 3).at<qint16>(180, 1).at<qint16>(182, 1).at<qint32>(184, 2);
    b.at<qint32>(188, 7).raw(192, QByteArray("CARRIED1", 8)); // two values carried unchanged
    b.at<qint16>(200, 4).text(202, 260, "/home/u/backup").at<qint16>(462, 1);
    // Remembered password "pw" digit-coded with width 99: "02" + "112" + "119" + filler.
    QByteArray code = "02112119";
    // Runs 97 times, so the code is 8 + 97 * 3 = 299 characters, which exactly fills the field at
    // 464.
    for (int i = 2; i < 99; ++i)
        code += "065";
    b.text(464, 299, code);
    // One hundred '0' characters with index 14 set to '1', which the read test finds as
    // MsgFlags.at(14).
    b.text(763, 100, QByteArray(100, '0').replace(14, 1, "1"));
    b.at<qint16>(863, 1).raw(865, QByteArray("C2C3", 4)).at<qint16>(869, 1);
    b.at<qint16>(871, 9).text(873, 128, "chromium").at<qint16>(1001, 11);
    b.text(1003, 256, "/usr/bin/chromium").at<double>(1259, 46000.25);
    b.at<qint16>(1267, 13).raw(1269, QByteArray("CC", 2)).raw(1271, QByteArray("EIGHTBYT", 8));
    b.at<qint16>(1279, 1).at<qint16>(1281, 1).at<qint16>(1283, 2).at<qint16>(1285, 1);
    b.at<qint16>(1287, 1).at<float>(1289, 3100).at<qint16>(1293, 1).at<qint16>(1295, 1);
    b.raw(1297, QByteArray("RESERVED", 8)).at<qint32>(1305, 1);
    b.at<qint16>(1309, 1).at<qint16>(1311, 1);
    return b.bytes;
}

} // namespace

// columnWidths joins the three floats at 150 to 158 with the one at 174, giving {6000, 2000, 2000,
// 6600}.
TEST(SettingsRecord, ReadsEveryFieldAtItsOffset) {
    const auto parsed = Settings::fromBytes(settingsFixture());
    ASSERT_TRUE(parsed.ok());
    const Settings& s = *parsed;
    EXPECT_EQ(s.window, (std::array<float, 4>{120, 240, 9450, 7080}));
    EXPECT_EQ(s.fontName, QStringLiteral("Verdana"));
    EXPECT_EQ(s.fontBold, -1);
    EXPECT_FLOAT_EQ(s.fontSize, 8.25f);
    EXPECT_EQ(s.columnWidths, (std::array<float, 4>{6000, 2000, 2000, 6600}));
    EXPECT_EQ(s.SingleClick, 1);
    EXPECT_EQ(s.OnTop, 1);
    EXPECT_DOUBLE_EQ(s.PassDeleteTime, 45000.5);
    EXPECT_EQ(s.TipsOff, 1);
    EXPECT_EQ(s.HideUsernames, 1);
    EXPECT_EQ(s.StartState, 2);
    EXPECT_EQ(s.BackupDir, QStringLiteral("/home/u/backup"));
    EXPECT_EQ(s.NoPasswordPrompt, 1);
    EXPECT_EQ(s.RememberedPassword, QStringLiteral("pw"));
    EXPECT_EQ(s.MsgFlags.size(), 100);
    EXPECT_EQ(s.MsgFlags.at(14), QLatin1Char('1'));
    EXPECT_EQ(s.CompanionWithMain, 1);
    EXPECT_EQ(s.CompanionWithEdit, 1);
    EXPECT_EQ(s.BrowserExeName, QStringLiteral("chromium"));
    EXPECT_EQ(s.BrowserPath, QStringLiteral("/usr/bin/chromium"));
    EXPECT_DOUBLE_EQ(s.LastRun, 46000.25);
    EXPECT_EQ(s.LocalBrowser, 1);
    EXPECT_EQ(s.ClockOff, 1);
    EXPECT_EQ(s.ClockMode, 2);
    EXPECT_EQ(s.TrayIconNext, 1);
    EXPECT_EQ(s.ListMode, 1);
    EXPECT_FLOAT_EQ(s.LeftPaneWidth, 3100);
    EXPECT_EQ(s.EditOnTop, 1);
    EXPECT_EQ(s.AddPageKeyboard, 1);
    EXPECT_EQ(s.RunState, 1);
    EXPECT_EQ(s.AllowPopups, 1);
    EXPECT_EQ(s.AllowBrowserMsgs, 1);
}

TEST(SettingsRecord, WriteGivesBackTheSameBytes) {
    const QByteArray fixture = settingsFixture();
    const QByteArray written = Settings::fromBytes(fixture)->toBytes();
    ASSERT_EQ(written.size(), 1313);
    // Everything but the random filler of the digit-coded password comes back byte for byte,
    // carried fields included.
    EXPECT_EQ(written.left(464 + 8), fixture.left(464 + 8));
    // The prefix compared above ends at 472, just past the eight digits "02112119". This tail
    // starts at 763, right after the 299-byte password field, so only the filler is skipped.
    EXPECT_EQ(written.mid(763), fixture.mid(763));
    EXPECT_EQ(Settings::fromBytes(written)->RememberedPassword, QStringLiteral("pw"));

    // A changed field lands at its offset only.
    Settings s = *Settings::fromBytes(fixture);
    s.LeftPaneWidth = 2500;
    s.BackupDir = QStringLiteral("/b");
    const QByteArray changed = s.toBytes();
    float pane;
    // Copying into a float reads the value at odd offset 1289 without a misaligned pointer; the
    // stored bytes are little-endian.
    std::memcpy(&pane, changed.constData() + 1289, 4);
    EXPECT_FLOAT_EQ(qFromLittleEndian(pane), 2500);
    EXPECT_EQ(changed.mid(202, 260), QByteArray("/b").leftJustified(260, ' '));
    // Everything after the 4-byte LeftPaneWidth must be unchanged.
    EXPECT_EQ(changed.mid(1293), fixture.mid(1293));
}

TEST(SettingsRecord, RememberedPasswordFieldIsAlways299) {
    // Lengths 0, 99 and 140 cover empty input, the 99-character limit and overlong input. The
    // field never has leading or trailing spaces, and the value read back is cut to 99.
    for (const int len : {0, 99, 140}) {
        Settings s;
        s.RememberedPassword = QString(len, QLatin1Char('r'));
        const QByteArray b = s.toBytes();
        const QByteArray field = b.mid(464, 299);
        EXPECT_EQ(field.trimmed().size(), 299) << len;
        EXPECT_EQ(Settings::fromBytes(b)->RememberedPassword,
                  QString(std::min(len, 99), QLatin1Char('r')));
    }
}

// A 100-byte file is shorter than the 1313-byte record, and a missing file must fail too.
TEST(SettingsRecord, ShortFileIsAnError) {
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("VelSetts.ini"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(100, ' '));
    f.close();
    EXPECT_FALSE(Settings::readFile(path).ok());
    EXPECT_FALSE(Settings::readFile(tmp.filePath(QStringLiteral("none"))).ok());
}

// Expected record computed outside the project with Python 3 (rc4/key as in CipherTest.cpp):
//   f1 = rc4(key('Wicket'), b'Wicket'); f2 = rc4(key('Wicket'), b'123456789')
//   rec = (b'%09d' % len(f1) + f1).ljust(512, b' ') + (b'%09d' % len(f2) + f2).ljust(512, b' ')
TEST(PasswordRecord, MatchesTheIndependentLayout) {
    ModCrypt crypt;
    CryptSession session(crypt);
    const PasswordRecord r =
        PasswordRecord::make(crypt, QStringLiteral("Wicket"), QStringLiteral("123456789"));
    const QByteArray bytes = r.toBytes();
    // Each half is a nine-digit zero-padded cipher length, then the cipher bytes, padded with
    // spaces to 512, giving 1024 bytes in all.
    QByteArray expected =
        (QByteArray("000000006") + QByteArray::fromHex("40b0029a344b")).leftJustified(512, ' ') +
        (QByteArray("000000009") + QByteArray::fromHex("26eb52c5640955ca57"))
            .leftJustified(512, ' ');
    EXPECT_EQ(bytes, expected);

    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("VelFil.ini"));
    ASSERT_TRUE(r.writeFile(path).ok());
    // The written file must not be readable by group or others.
    EXPECT_EQ(QFile(path).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
              QFileDevice::Permissions());
    const auto read = PasswordRecord::readFile(path);
    ASSERT_TRUE(read.ok() && read->has_value());
    EXPECT_EQ(crypt.DecryptStr((*read)->checkCipher, QStringLiteral("Wicket")),
              QStringLiteral("Wicket"));
    EXPECT_EQ(crypt.DecryptStr((*read)->valueCipher, QStringLiteral("Wicket")),
              QStringLiteral("123456789"));

    // Shorter than a whole record: no password.
    QFile shortFile(path);
    // Truncate leaves a zero-length file, which readFile reports as success with no value, not as
    // an error.
    ASSERT_TRUE(shortFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
    shortFile.close();
    const auto empty = PasswordRecord::readFile(path);
    ASSERT_TRUE(empty.ok());
    EXPECT_FALSE(empty->has_value());
}

TEST(OleDate, DaysSince1899) {
    const QDateTime t(QDate(2026, 3, 7), QTime(12, 0, 0));
    const double v = toOleDate(t);
    // Noon adds half a day to the whole-day count from the 1899-12-30 base, which fromOleDate(0.0)
    // maps back to below. NaN gives an invalid QDateTime.
    EXPECT_DOUBLE_EQ(v, 46088.5);
    EXPECT_EQ(fromOleDate(v), t);
    EXPECT_EQ(fromOleDate(0.0), QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
    EXPECT_FALSE(fromOleDate(std::nan("")).isValid());
}
