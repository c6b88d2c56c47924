/*
 * Reads and writes the 1313-byte settings record field by field at fixed byte offsets through
 * Packer. Packer copies numbers as little-endian values and text as blank-padded single-byte
 * fields. fromBytes keeps the whole record in raw and parses the known fields from it. toBytes
 * starts from raw, so bytes no field covers, such as 865..868, go back unchanged, then overwrites
 * each known field at the same offset. The two offset lists must stay in step, or a field would be
 * read from one place and written to another.
 */
#include "base/SettingsRecord.h"

#include "base/Module1.h"
#include "crypto/Ansi.h"
#include "fs/FileIo.h"

#include <QFile>
#include <QtEndian>

#include <cstring>

namespace vqx {
namespace {

// Reads and writes the packed fields at their offsets.
class Packer {
public:
    // Holds a reference to the caller's buffer, which must outlive the Packer. Every offset plus
    // field size must stay within kSize.
    explicit Packer(QByteArray& bytes) : b_(bytes) {}
    template <typename T> void get(int offset, T& v) const {
        std::memcpy(&v, b_.constData() + offset, sizeof(T));
        // memcpy lets fields sit at odd offsets such as 863 or 1001 without misaligned loads. The
        // value is then turned from little-endian into host order.
        v = qFromLittleEndian(v);
    }
    template <typename T> void put(int offset, T v) {
        v = qToLittleEndian(v);
        std::memcpy(b_.data() + offset, &v, sizeof(T));
    }
    QString text(int offset, int width) const {
        // Trim blanks only: a never-written field of NULs stays visible as such.
        return TrimBlanks(fromAnsi(b_.constData() + offset, width));
    }
    void setText(int offset, int width, const QString& t) {
        WritePlainField(b_.data() + offset, width, toAnsi(t));
    }

private:
    QByteArray& b_;
};

template <typename T> T getField(const Packer& p, int offset) {
    // A by-value form of get, zero-initialised before the copy.
    T v{};
    p.get(offset, v);
    return v;
}

} // namespace

Result<Settings> Settings::fromBytes(const QByteArray& record) {
    if (record.size() < kSize)
        return Result<Settings>::failure(QStringLiteral("The settings record is %1 bytes, not %2")
                                             .arg(record.size())
                                             .arg(kSize));
    Settings s;
    // The record is cut to kSize so toBytes can reuse it as its base.
    s.raw = record.left(kSize);
    const Packer p(s.raw);
    // The four window floats fill bytes 0..15.
    for (int i = 0; i < 4; ++i)
        p.get(0 + 4 * i, s.window[i]);
    s.fontName = p.text(16, 128);
    p.get(144, s.fontBold);
    p.get(146, s.fontSize);
    for (int i = 0; i < 3; ++i)
        p.get(150 + 4 * i, s.columnWidths[i]);
    p.get(162, s.SingleClick);
    p.get(164, s.OnTop);
    p.get(166, s.PassDeleteTime);
    // The fourth column width sits apart from the first three, at 174, after the 8-byte
    // PassDeleteTime.
    p.get(174, s.columnWidths[3]);
    p.get(178, s.exitState178);
    p.get(180, s.TipsOff);
    p.get(182, s.HideUsernames);
    p.get(184, s.StartState);
    p.get(188, s.exitState188);
    p.get(200, s.optionsWindow200);
    s.BackupDir = p.text(202, 260);
    p.get(462, s.NoPasswordPrompt);
    // The field is digit-coded; a blank field trims to empty, which DigitDecode turns into an
    // empty password.
    s.RememberedPassword = DigitDecode(p.text(464, 299));
    s.MsgFlags = p.text(763, 100);
    p.get(863, s.CompanionWithMain);
    p.get(869, s.CompanionWithEdit);
    p.get(871, s.exitState871);
    s.BrowserExeName = p.text(873, 128);
    p.get(1001, s.exitState1001);
    s.BrowserPath = p.text(1003, 256);
    p.get(1259, s.LastRun);
    p.get(1267, s.exitState1267);
    p.get(1279, s.LocalBrowser);
    p.get(1281, s.ClockOff);
    p.get(1283, s.ClockMode);
    p.get(1285, s.TrayIconNext);
    p.get(1287, s.ListMode);
    p.get(1289, s.LeftPaneWidth);
    p.get(1293, s.EditOnTop);
    p.get(1295, s.AddPageKeyboard);
    p.get(1305, s.RunState);
    p.get(1309, s.AllowPopups);
    p.get(1311, s.AllowBrowserMsgs);
    return s;
}

QByteArray Settings::toBytes() const {
    // Only a raw of exactly kSize is reused; otherwise bytes no field covers are written as zeros.
    QByteArray out = raw.size() == kSize ? raw : QByteArray(kSize, '\0');
    // detach gives out its own copy before any write, so the shared raw of this const object is
    // not changed.
    out.detach();
    Packer p(out);
    for (int i = 0; i < 4; ++i)
        p.put(0 + 4 * i, window[i]);
    p.setText(16, 128, fontName);
    p.put(144, fontBold);
    p.put(146, fontSize);
    for (int i = 0; i < 3; ++i)
        p.put(150 + 4 * i, columnWidths[i]);
    p.put(162, SingleClick);
    p.put(164, OnTop);
    p.put(166, PassDeleteTime);
    p.put(174, columnWidths[3]);
    p.put(178, exitState178);
    p.put(180, TipsOff);
    p.put(182, HideUsernames);
    p.put(184, StartState);
    p.put(188, exitState188);
    p.put(200, optionsWindow200);
    p.setText(202, 260, BackupDir);
    p.put(462, NoPasswordPrompt);
    // DigitEncode only raises width, and a length of at most 99 leaves it at 99. Every coded
    // password therefore takes 2 + 3 * 99 = 299 characters, the whole field.
    int width = 99;
    p.setText(464, 299, DigitEncode(RememberedPassword, width));
    // trimmed() removes all surrounding whitespace, while reading back trims only blanks.
    p.setText(763, 100, MsgFlags.trimmed());
    p.put(863, CompanionWithMain);
    p.put(869, CompanionWithEdit);
    p.put(871, exitState871);
    p.setText(873, 128, BrowserExeName);
    p.put(1001, exitState1001);
    p.setText(1003, 256, BrowserPath);
    p.put(1259, LastRun);
    p.put(1267, exitState1267);
    p.put(1279, LocalBrowser);
    p.put(1281, ClockOff);
    p.put(1283, ClockMode);
    p.put(1285, TrayIconNext);
    p.put(1287, ListMode);
    p.put(1289, LeftPaneWidth);
    p.put(1293, EditOnTop);
    p.put(1295, AddPageKeyboard);
    p.put(1305, RunState);
    p.put(1309, AllowPopups);
    p.put(1311, AllowBrowserMsgs);
    return out;
}

Settings Settings::neverRun() {
    Settings s;
    // The template is all blanks, not zeros, so every byte no field sets stays a blank in the
    // written record.
    s.raw = QByteArray(kSize, ' ');
    s.fontSize = 9;
    s.columnWidths = {6000, 2000, 2000, 6600};
    s.OnTop = 0;
    s.SingleClick = 0;
    s.MsgFlags = defaultMsgFlags();
    s.LocalBrowser = 1;
    s.LeftPaneWidth = 2700;
    s.RunState = -1;
    return s;
}

Result<Settings> Settings::readFile(const QString& path) {
    auto bytes = readWholeFile(path, Links::Refuse, kSize);
    if (!bytes)
        return Result<Settings>::failure(bytes.error());
    return fromBytes(*bytes);
}

Status Settings::writeFile(const QString& path) const {
    return writeFileAtomic(path, toBytes());
}

} // namespace vqx
