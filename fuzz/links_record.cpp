// One record of a links file: decoding any 3584 bytes stays inside the record, and a record
// written from what was decoded decodes to the same fields.
#include "FuzzTarget.h"

#include "crypto/ModCrypt.h"
#include "store/LinksRecord.h"

#include <QByteArray>

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Exactly one record: the input, cut or padded with blanks as the file pads.
    QByteArray record(vqx::LinksRecord::kSize, ' ');
    std::memcpy(record.data(), data, std::min<size_t>(size, size_t(record.size())));
    vqx::ModCrypt crypt;
    crypt.CryptInit();
    const QString password = QStringLiteral("Wicket");
    const vqx::LinksRecord r = vqx::decodeLinksRecord(record.constData(), crypt, password);
    if (r.damage.isEmpty()) {
        const QByteArray again = vqx::encodeLinksRecord(r, crypt, password);
        if (again.size() != vqx::LinksRecord::kSize)
            std::abort();
        const vqx::LinksRecord back = vqx::decodeLinksRecord(again.constData(), crypt, password);
        if (!back.damage.isEmpty() || back.method != r.method ||
            back.passwordCipher != r.passwordCipher)
            std::abort();
    }
    crypt.CryptDone();
    return 0;
}
