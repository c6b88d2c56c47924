// One record of a links file: decoding any 3584 bytes stays inside the record, a record written
// from what was decoded decodes to the same fields, and the folder load's direct decoding into a
// list row gives what decoding the record and then making its row gives.
#include "FuzzTarget.h"

#include "crypto/ModCrypt.h"
#include "store/LinksRecord.h"
#include "store/ListRows.h"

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
    const bool hide = size % 2 == 1;
    const vqx::ListRow expected = vqx::rowFromRecord(r, QStringLiteral("12"), hide);
    for (const vqx::ListRow* previous : {static_cast<const vqx::ListRow*>(nullptr), &expected}) {
        vqx::ListRow row;
        QStringList damage;
        vqx::decodeListRow(record.constData(), crypt, password, u"12", hide, row, damage, previous);
        if (damage != r.damage || row.text != expected.text || row.sub != expected.sub ||
            row.tag != expected.tag || row.icon != expected.icon || row.key != expected.key)
            std::abort();
    }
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
