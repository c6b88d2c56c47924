// The settings file's record: any bytes parse or are refused, and a parsed record writes back
// as a whole record.
#include "FuzzTarget.h"

#include "base/SettingsRecord.h"

#include <QByteArray>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto parsed = vqx::Settings::fromBytes(bytes);
    if (parsed) {
        const QByteArray again = parsed->toBytes();
        if (again.size() != vqx::Settings::kSize)
            std::abort();
        if (!vqx::Settings::fromBytes(again))
            std::abort(); // what was written must read again
    }
    return 0;
}
