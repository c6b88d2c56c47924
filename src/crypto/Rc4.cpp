/*
 * Derives a 40-bit RC4 key from a password's bytes and runs RC4 with it. A key's schedule is built
 * once, and every rc4 call works on its own copy of the permutation, so each call restarts the key
 * stream and zeroes its copy at the end.
 */
#include "crypto/Rc4.h"

#include <QCryptographicHash>

#include <utility>

namespace vqx {

CipherKey deriveKey(const QByteArray& passwordBytes) {
    const QByteArray md5 = QCryptographicHash::hash(passwordBytes, QCryptographicHash::Md5);
    // Value-initialised, so bytes 5 to 15 stay zero.
    CipherKey key{};
    for (int i = 0; i < 5; ++i)
        key[i] = static_cast<std::uint8_t>(md5[i]);
    return key;
}

Rc4Schedule::Rc4Schedule(const CipherKey& key) {
    for (int i = 0; i < 256; ++i)
        s[i] = static_cast<std::uint8_t>(i);
    std::uint8_t j = 0;
    for (int i = 0; i < 256; ++i) {
        // The 16-byte key repeats through i % 16, and j wraps modulo 256 through the uint8_t cast.
        j = static_cast<std::uint8_t>(j + s[i] + key[i % key.size()]);
        std::swap(s[i], s[j]);
    }
}

void rc4(const Rc4Schedule& schedule, char* data, qsizetype size) {
    std::array<std::uint8_t, 256> s = schedule.s;
    std::uint8_t a = 0;
    std::uint8_t b = 0;
    for (qsizetype n = 0; n < size; ++n) {
        a = static_cast<std::uint8_t>(a + 1);
        b = static_cast<std::uint8_t>(b + s[a]);
        std::swap(s[a], s[b]);
        data[n] = static_cast<char>(data[n] ^ s[static_cast<std::uint8_t>(s[a] + s[b])]);
    }
    s.fill(0);
}

void rc4(const CipherKey& key, char* data, qsizetype size) {
    rc4(Rc4Schedule(key), data, size);
}

} // namespace vqx
