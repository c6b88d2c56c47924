// The import of a JSON export (ours or Bitwarden's): any bytes are read or
// refused with a message naming the item; with skipping, what is kept is storable.
#include "FuzzTarget.h"

#include "cli/Formats.h"
#include "cli/TransferSet.h"

#include <QByteArray>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const bool skip : {false, true}) {
        const vqx::cli::ImportParse p =
            vqx::cli::parseImport(bytes, QStringLiteral("in.json"), skip);
        if (!p.ok())
            continue;
        for (const vqx::cli::TransferSet& s : p.data.sets)
            if (!vqx::cli::setProblem(s).isEmpty())
                std::abort(); // an accepted set must fit a links record
    }
    return 0;
}
