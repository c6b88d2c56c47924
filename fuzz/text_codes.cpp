// The digit code, the keyboard companion's substitution and the address fix-up on any text:
// the input is split at its first two NUL bytes into one text for each. Text encoded with the
// digit code decodes to itself, less the blanks around it (decoding trims blanks only).
#include "FuzzTarget.h"

#include "base/Module1.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QList<QByteArray> parts = bytes.split('\0');
    const QString a = QString::fromUtf8(parts.value(0));
    const QString b = QString::fromUtf8(parts.value(1));
    const QString c = QString::fromUtf8(parts.value(2));
    (void)vqx::DigitDecode(a);
    (void)vqx::SubstText(b);
    (void)vqx::FixURL(c);
    (void)vqx::FixURL(a);
    // Only what the code can hold: at most 99 characters that Windows-1252 has at the same code
    // (ASCII but NUL, and U+00A0..U+00FF).
    if (b.size() <= 99 && !b.isEmpty()) {
        bool fits = true;
        for (const QChar ch : b)
            fits = fits && ((ch.unicode() > 0 && ch.unicode() < 0x80) ||
                            (ch.unicode() >= 0xa0 && ch.unicode() < 0x100));
        if (fits) {
            int width = 0;
            const QString code = vqx::DigitEncode(b, width);
            if (vqx::DigitDecode(code) != vqx::TrimBlanks(b))
                std::abort();
        }
    }
    return 0;
}
