#pragma once

// Shared routines of the main code module: text codes, the nine-digit length prefix, address
// normalising, path tests and the event-friendly wait.

#include <QByteArray>
#include <QString>

#include <functional>

namespace vqx {

// n in decimal, left-padded with "0" to 9 digits; "" for n of 1 000 000 000 or more.
QString PadNine(qint64 n);

// The digit code: two digits of length (at most 99), then w three-digit character codes, the
// codes after the real characters being random printable filler. w is raised to the length.
QString DigitEncode(const QString& s, int& width);
QString DigitDecode(const QString& code);

// The character substitution of text sent by the keyboard companion.
QString SubstText(const QString& s);
// Each character of `from` in s becomes the character at its place in `to`; others stay.
QString SubstBetween(const QString& s, const QString& from, const QString& to);
const QString& SubstFirstAlphabet();
const QString& SubstSecondAlphabet();

QString FixURL(const QString& url);
QString CutAtNul(const QString& s);
// Without leading and trailing blanks (only blanks: stored fields are padded with them, and a
// typed tab is part of a password).
QString TrimBlanks(const QString& s);

// 0 when the path is an existing directory (file); 9909 when it exists but is the other kind;
// the system's error number when it does not exist.
constexpr int kWrongKind = 9909;
int DirMissing(const QString& path);
int FileMissing(const QString& path);

// The system directory with a trailing separator (there is no Windows directory here: "/").
QString GetWinDir();

// Milliseconds on a 32-bit counter that wraps at 4 294 967 295, as the system tick does.
using TickSource = std::function<quint32()>;
quint32 SystemTick();
// Elapsed ticks from start to now, correct across one wrap of the counter.
qint64 TickElapsed(quint32 start, quint32 now);
// Waits while the event loop keeps running, so windows stay responsive.
void WaitMs(qint32 ms, const TickSource& tick = SystemTick);
// The same wait, ended early as soon as `wake` answers true (it is asked after every batch of
// events). Returns true when it was woken rather than timed out.
bool WaitMsOrUntil(qint32 ms, const std::function<bool()>& wake,
                   const TickSource& tick = SystemTick);

// Numeric value of the leading number of a text, as the stored formats read it: blanks are
// skipped, then an optional sign and digits; anything else gives what was read so far (0).
qint64 LeadingNumber(const QByteArray& text);

// Length-prefixed field: nine digits giving the length L, L characters, blanks to the width.
struct PrefixedField {
    QByteArray value;     // the L characters (clamped to the field)
    bool damaged = false; // the prefix was not a length that fits the field
};
PrefixedField ReadPrefixedField(const char* field, int width);
// The same without a copy: the value is the `length` characters from field + 9.
struct PrefixedSpan {
    qsizetype length = 0;
    bool damaged = false;
};
PrefixedSpan ReadPrefixedSpan(const char* field, int width);
// Writes value (cut to what fits) with its prefix, blank-padded to the width.
void WritePrefixedField(char* field, int width, const QByteArray& value);
// A plain text field: cut or blank-padded to the width.
void WritePlainField(char* field, int width, const QByteArray& value);

} // namespace vqx
