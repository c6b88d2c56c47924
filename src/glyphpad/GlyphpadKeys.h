#pragma once

// The keys of the on-screen keyboard and where they sit, in pixels of its window.

#include <QChar>
#include <QRect>
#include <QSize>
#include <QString>

#include <vector>

namespace vqx::glyphpad {

enum class KeyKind { Character, Shift, Backspace, Clear, Space, Web };

struct GlyphKey {
    KeyKind kind = KeyKind::Character;
    QChar plain;   // a character key without shift
    QChar shifted; // and with it
    QString name;  // the caption of the other keys
    QRect rect;
};

// Every key, row by row: digits, three letter rows with symbols, then shift, space, web.
const std::vector<GlyphKey>& glyphpadKeys();
// The window's size when it opens.
QSize glyphpadSize();

// What a key's button shows.
QString keyCaption(const GlyphKey& key, bool shift);
// The character a character key types (the space key types a blank); null for the others.
QChar keyCharacter(const GlyphKey& key, bool shift);
// The key that types `c` (and whether shift is needed for it), or the key with this name;
// null when there is none.
const GlyphKey* keyFor(QChar c, bool* needsShift = nullptr);
const GlyphKey* keyNamed(const QString& name);

} // namespace vqx::glyphpad
