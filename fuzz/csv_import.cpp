// The import of a CSV export (Chrome, Firefox, KeePassXC headers): any bytes are read or
// refused with a message naming the line; with skipping, what is kept is storable.
#include "FuzzTarget.h"

#include "transfer/Formats.h"
#include "transfer/TransferSet.h"

#include <QByteArray>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const bool skip : {false, true}) {
        const vqx::transfer::ImportParse p =
            vqx::transfer::parseImport(bytes, QStringLiteral("in.csv"), skip);
        if (!p.ok())
            continue;
        for (const vqx::transfer::TransferSet& s : p.data.sets)
            if (!vqx::transfer::setProblem(s).isEmpty())
                std::abort(); // an accepted set must fit a links record
    }
    return 0;
}
