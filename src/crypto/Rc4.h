#pragma once

#include <QByteArray>

#include <array>
#include <cstdint>
#include <utility>

namespace vqx {

// The 16-byte RC4 key of a password: the first 5 bytes of MD5(password bytes), then 11 zeros
// (a 40-bit key, as the Windows base provider derives it).
using CipherKey = std::array<std::uint8_t, 16>;
CipherKey deriveKey(const QByteArray& passwordBytes);

// The state after RC4's key schedule; every call starts a fresh key stream from a copy of it,
// so a key used for many fields is scheduled once.
struct Rc4Schedule {
    std::array<std::uint8_t, 256> s{};
    explicit Rc4Schedule(const CipherKey& key);
    ~Rc4Schedule() { s.fill(0); }
};

// RC4 over data in place with a fresh key stream.
void rc4(const Rc4Schedule& schedule, char* data, qsizetype size);
void rc4(const CipherKey& key, char* data, qsizetype size);

// RC4 over `size` bytes from `in` with a fresh key stream, each output byte handed to `out`:
// the result is used as it is made (decoded to text, say), with no copy of it in between.
template <class Out>
void rc4Each(const Rc4Schedule& schedule, const char* in, qsizetype size, Out&& out) {
    std::array<std::uint8_t, 256> s = schedule.s;
    std::uint8_t a = 0;
    std::uint8_t b = 0;
    for (qsizetype n = 0; n < size; ++n) {
        a = static_cast<std::uint8_t>(a + 1);
        b = static_cast<std::uint8_t>(b + s[a]);
        std::swap(s[a], s[b]);
        out(static_cast<std::uint8_t>(static_cast<std::uint8_t>(in[n]) ^
                                      s[static_cast<std::uint8_t>(s[a] + s[b])]));
    }
    s.fill(0);
}

} // namespace vqx
