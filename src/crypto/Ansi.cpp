#include "crypto/Ansi.h"

#include <array>
#include <cstring>

namespace vqx {
int ansiCode(QChar c) {
    const char16_t u = c.unicode();
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return u;
    for (int i = 0; i < 32; ++i)
        if (kAnsiHigh[i] == u)
            return 0x80 + i;
    return -1;
}

bool isAnsiStorable(const QString& text) {
    for (const QChar c : text)
        if (ansiCode(c) < 0)
            return false;
    return true;
}

QByteArray toAnsi(const QString& text) {
    QByteArray out(text.size(), Qt::Uninitialized);
    char* p = out.data();
    for (const QChar c : text) {
        const int code = ansiCode(c);
        *p++ = static_cast<char>(code < 0 ? '?' : code);
    }
    return out;
}

void fromAnsiInto(QChar* out, const char* data, qsizetype size) {
    for (qsizetype i = 0; i < size; ++i)
        *out++ = ansiChar(static_cast<unsigned char>(data[i]));
}

QString fromAnsi(const char* data, qsizetype size) {
    QString out(size, Qt::Uninitialized);
    fromAnsiInto(out.data(), data, size);
    return out;
}

QString fromAnsi(const QByteArray& bytes) {
    return fromAnsi(bytes.constData(), bytes.size());
}

void wipe(QByteArray& bytes) {
    if (bytes.isEmpty())
        return;
    bytes.detach();
    volatile char* p = bytes.data();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        p[i] = 0;
    bytes.clear();
}

void wipe(QString& text) {
    if (text.isEmpty())
        return;
    text.detach();
    volatile char16_t* p = reinterpret_cast<char16_t*>(text.data());
    for (qsizetype i = 0; i < text.size(); ++i)
        p[i] = 0;
    text.clear();
}

} // namespace vqx
