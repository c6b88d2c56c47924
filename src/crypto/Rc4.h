#pragma once

#include <QByteArray>

#include <array>
#include <cstdint>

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

} // namespace vqx
