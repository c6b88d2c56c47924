#pragma once

#include <QByteArray>
#include <QString>

#include <array>

namespace vqx {

// Windows-1252, the code page of every stored text. Each of the 256 bytes maps to one
// character and back (the five unassigned bytes map to the C1 controls, as Windows does), so
// cipher text survives a round trip through QString. Characters outside the code page become "?".
QByteArray toAnsi(const QString& text);
// Unicode values of bytes 0x80..0x9F; the rest of the code page equals Latin-1.
inline constexpr std::array<char16_t, 32> kAnsiHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
// The character of one byte.
inline QChar ansiChar(unsigned char b) {
    return QChar(b >= 0x80 && b < 0xA0 ? kAnsiHigh[b - 0x80] : char16_t(b));
}
QString fromAnsi(const QByteArray& bytes);
QString fromAnsi(const char* data, qsizetype size);
// Writes the characters of `size` bytes from `out` on (room for `size` characters is the
// caller's), for a text built in place.
void fromAnsiInto(QChar* out, const char* data, qsizetype size);

// The byte for one character, or -1 when the code page has none.
int ansiCode(QChar c);
// True when every character has a byte in the code page, so the text is stored as typed (a
// password that is not would be stored with "?" and could never be typed again).
bool isAnsiStorable(const QString& text);

// Overwrites the buffer that holds the contents (the whole allocation, spare room included),
// then empties the variable. The buffer is written where it is, so every QString or QByteArray
// still sharing it is blanked too: a secret is taken with secretCopy where it comes in, so that
// nothing that must live on shares its buffer. Data that cannot be written (literals,
// fromRawData) is only let go.
void wipe(QByteArray& bytes);
void wipe(QString& text);

// A copy with a buffer of its own (null stays null), for a secret that will be wiped while the
// text it came from lives on (a box, a list row, the window password).
QString secretCopy(const QString& text);
QByteArray secretCopy(const QByteArray& bytes);

// Wipes the text when nothing else shares its buffer; otherwise only lets go of it, leaving
// the buffer to the holder that kept it (a signal's receiver, a queued call).
void releaseSecret(QString& text);

} // namespace vqx
