#include "crypto/Ansi.h"

#include <array>
#include <cstring>
#include <type_traits>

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

namespace {

// Zeroes the allocation behind `array` in place, shared or not.
template <typename Array> void overwrite(Array& array) {
    auto& d = array.data_ptr();
    // No header: static data (literals, fromRawData), possibly read-only memory.
    if (!d.isMutable())
        return;
    using Unit = std::remove_pointer_t<decltype(d.data())>;
    // From the start of the allocation: room left before the text by earlier removals, the
    // text, and what earlier, longer contents left after it.
    volatile Unit* p = d.data() - d.freeSpaceAtBegin();
    const qsizetype units = d.constAllocatedCapacity();
    for (qsizetype i = 0; i < units; ++i)
        p[i] = 0;
}

} // namespace

void wipe(QByteArray& bytes) {
    overwrite(bytes);
    bytes.clear();
}

void wipe(QString& text) {
    overwrite(text);
    text.clear();
}

QString secretCopy(const QString& text) {
    return text.isNull() ? QString() : QString(text.constData(), text.size());
}

QByteArray secretCopy(const QByteArray& bytes) {
    return bytes.isNull() ? QByteArray() : QByteArray(bytes.constData(), bytes.size());
}

void releaseSecret(QString& text) {
    if (text.isDetached())
        wipe(text);
    else
        text.clear();
}

} // namespace vqx
