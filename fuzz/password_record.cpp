// The password file's record: any bytes parse without reading outside them, and the check of a
// typed password against what was parsed never fails hard.
#include "FuzzTarget.h"

#include "base/PasswordRecord.h"
#include "crypto/ModCrypt.h"

#include <QByteArray>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const vqx::PasswordRecord r = vqx::PasswordRecord::fromBytes(bytes);
    vqx::ModCrypt crypt;
    crypt.CryptInit();
    (void)r.opensWith(crypt, QStringLiteral("Wicket"));
    (void)r.toBytes();
    crypt.CryptDone();
    return 0;
}
