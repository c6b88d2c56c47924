#pragma once

#include <QByteArray>

#include <array>
#include <cstdint>

namespace vqx {

// The 16-byte RC4 key of a password: the first 5 bytes of MD5(password bytes), then 11 zeros
// (a 40-bit key, as the Windows base provider derives it).
using CipherKey = std::array<std::uint8_t, 16>;
CipherKey deriveKey(const QByteArray& passwordBytes);

// RC4 over data in place with a fresh key stream.
void rc4(const CipherKey& key, char* data, qsizetype size);

} // namespace vqx
