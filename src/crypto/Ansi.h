#pragma once

#include <QByteArray>
#include <QString>

namespace vqx {

// Windows-1252, the code page of every stored text. Each of the 256 bytes maps to one
// character and back (the five unassigned bytes map to the C1 controls, as Windows does), so
// cipher text survives a round trip through QString. Characters outside the code page become "?".
QByteArray toAnsi(const QString& text);
QString fromAnsi(const QByteArray& bytes);
QString fromAnsi(const char* data, qsizetype size);

// The byte for one character, or -1 when the code page has none.
int ansiCode(QChar c);
// True when every character has a byte in the code page, so the text is stored as typed (a
// password that is not would be stored with "?" and could never be typed again).
bool isAnsiStorable(const QString& text);

// Overwrites the contents (best effort for implicitly shared types: detaches first).
void wipe(QByteArray& bytes);
void wipe(QString& text);

} // namespace vqx
