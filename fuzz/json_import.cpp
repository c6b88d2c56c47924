// The import of a JSON export (ours or Bitwarden's): any bytes are read or
// refused with a message naming the item; with skipping, what is kept is storable.
#include "FuzzTarget.h"

#include "transfer/Formats.h"
#include "transfer/TransferSet.h"

#include <QByteArray>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const bool skip : {false, true}) {
        const vqx::transfer::ImportParse p =
            vqx::transfer::parseImport(bytes, QStringLiteral("in.json"), skip);
        if (!p.ok())
            continue;
        for (const vqx::transfer::TransferSet& s : p.data.sets)
            if (!vqx::transfer::setProblem(s).isEmpty())
                std::abort(); // an accepted set must fit a links record
    }
    return 0;
}
