/*
 * Lays out a fixed on-screen keyboard once: four character rows shifted right step by step like a
 * real keyboard, then named keys fitted at row ends and in a space row. The other functions read
 * that single list. They give the pad's size, a key's caption or typed character under shift, and
 * the key for a character or a name.
 */
#include "glyphpad/GlyphpadKeys.h"

#include <algorithm>

namespace vqx::glyphpad {

namespace {

constexpr int kMargin = 6;
constexpr int kKey = 32;  // a key's side
// kStep minus kKey leaves a 3-pixel gap between keys; the named keys' widths take off the same 3
// so their edges line up.
constexpr int kStep = 35; // from one key to the next
constexpr int kRows = 5;

std::vector<GlyphKey> makeKeys() {
    // Plain and shifted characters of the four character rows (a US keyboard's pairs).
    const char* const plain[] = {"`1234567890-=", "qwertyuiop[]\\", "asdfghjkl;'", "zxcvbnm,./"};
    const char* const shifted[] = {"~!@#$%^&*()_+", "QWERTYUIOP{}|", "ASDFGHJKL:\"", "ZXCVBNM<>?"};
    // With integer halves these are 0, 17, 35 and 52 pixels.
    const int indent[] = {0, kStep / 2, kStep, kStep + kStep / 2};
    std::vector<GlyphKey> keys;
    auto rowTop = [](int row) { return kMargin + row * kStep; };
    int rowEnd[4] = {};
    for (int row = 0; row < 4; ++row) {
        const QString p = QString::fromLatin1(plain[row]);
        const QString s = QString::fromLatin1(shifted[row]);
        for (qsizetype i = 0; i < p.size(); ++i) {
            GlyphKey k;
            k.plain = p.at(i);
            k.shifted = s.at(i);
            // For example, 'w' (row 1, i = 1) gets left 6 + 17 + 35 = 58 and top 6 + 35 = 41.
            k.rect = QRect(kMargin + indent[row] + int(i) * kStep, rowTop(row), kKey, kKey);
            keys.push_back(k);
        }
        // The left edge a next key would have, for example row 0: 6 + 13 × 35 = 461. A named key
        // placed there keeps the usual gap after the last character key.
        rowEnd[row] = kMargin + indent[row] + int(p.size()) * kStep;
    }
    auto named = [&](KeyKind kind, const char* name, int left, int row, int width) {
        GlyphKey k;
        k.kind = kind;
        k.name = QString::fromLatin1(name);
        k.rect = QRect(left, rowTop(row), width, kKey);
        keys.push_back(k);
    };
    named(KeyKind::Backspace, "Back", rowEnd[0], 0, 2 * kKey);
    named(KeyKind::Clear, "Clear", rowEnd[2], 2, 2 * kKey);
    // Width 52 − 3 = 49 fills the indent of row 3 up to 3 pixels before 'z' at 58.
    named(KeyKind::Shift, "Shift", kMargin, 3, kStep + kStep / 2 - 3);
    named(KeyKind::Web, "Web", rowEnd[3], 3, 2 * kKey);
    // Starts at 6 + 105 = 111 on top 146 and is 242 pixels wide.
    named(KeyKind::Space, "Space", kMargin + 3 * kStep, 4, 7 * kStep - 3);
    return keys;
}

} // namespace

const std::vector<GlyphKey>& glyphpadKeys() {
    // Built on first use and never changed afterwards, so the pointers keyFor and keyNamed return
    // stay valid for the program's lifetime.
    static const std::vector<GlyphKey> keys = makeKeys();
    return keys;
}

QSize glyphpadSize() {
    int right = 0;
    for (const GlyphKey& k : glyphpadKeys())
        right = std::max(right, k.rect.right());
    // right() is the last pixel column, so Back's 461 + 64 − 1 = 524 gives a width of 524 + 1 + 6
    // = 531. The height is 12 + 175 − 3 = 184, which is the space row's bottom at 178 plus the
    // margin.
    return QSize(right + 1 + kMargin, kMargin * 2 + kRows * kStep - (kStep - kKey));
}

QString keyCaption(const GlyphKey& key, bool shift) {
    if (key.kind != KeyKind::Character)
        return key.name;
    const QChar c = shift ? key.shifted : key.plain;
    // Qt button text treats a single "&" as a mnemonic marker, so it is doubled to show the
    // character itself.
    return c == QLatin1Char('&') ? QStringLiteral("&&") : QString(c);
}

QChar keyCharacter(const GlyphKey& key, bool shift) {
    if (key.kind == KeyKind::Space)
        return QLatin1Char(' ');
    if (key.kind != KeyKind::Character)
        return QChar();
    return shift ? key.shifted : key.plain;
}

const GlyphKey* keyFor(QChar c, bool* needsShift) {
    for (const GlyphKey& k : glyphpadKeys()) {
        // The first key in row order wins. needsShift is true when c matches only the shifted
        // character, so 'Q' gives the q key with shift.
        if (k.kind == KeyKind::Character && (k.plain == c || k.shifted == c)) {
            if (needsShift)
                *needsShift = k.plain != c;
            return &k;
        }
        if (k.kind == KeyKind::Space && c == QLatin1Char(' ')) {
            if (needsShift)
                *needsShift = false;
            return &k;
        }
    }
    return nullptr;
}

const GlyphKey* keyNamed(const QString& name) {
    for (const GlyphKey& k : glyphpadKeys())
        if (k.kind != KeyKind::Character && k.name == name)
            return &k;
    return nullptr;
}

} // namespace vqx::glyphpad
