// A key file: reading any bytes stays inside them and names a fault or gives the layout; a file
// that reads sound and asks for a small derivation opens with its password or is refused as a
// wrong password (never as damage), and one that opens rewraps to a file opening to the same key.
#include "FuzzTarget.h"

#include "crypto/StrongKey.h"

#include <QByteArray>

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray file(reinterpret_cast<const char*>(data), qsizetype(size));
    const vqx::KeyOpen read = vqx::readKeyFile(file);
    if (read.ok() != read.error.isEmpty() || !read.storeKey.empty())
        std::abort();
    if (!read.ok())
        return 0;
    // Only derivations cheap enough for a fuzzer (the seeds are made so).
    if (read.info.kdf.memlimit > 64 * 1024 || read.info.kdf.opslimit > 2)
        return 0;
    const vqx::KeyOpen opened = vqx::openKeyFile(file, QStringLiteral("Wicket"));
    if (opened.fault != vqx::KeyFault::None && opened.fault != vqx::KeyFault::WrongPassword)
        std::abort();
    if (opened.ok()) {
        const vqx::KdfParams small = read.info.kdf;
        const QByteArray again =
            vqx::rewrapKeyFile(opened.info, opened.storeKey, QStringLiteral("Other"), &small);
        const vqx::KeyOpen back = vqx::openKeyFile(again, QStringLiteral("Other"));
        if (!back.ok() || back.storeKey.size() != opened.storeKey.size() ||
            std::memcmp(back.storeKey.data(), opened.storeKey.data(), back.storeKey.size()) != 0)
            std::abort();
    }
    return 0;
}
