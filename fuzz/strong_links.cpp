// A strong links file: decoding any bytes delivers each index at most once, in order and within
// the count; every delivered record decodes without reading outside it; a file that decoded
// sound seals again to a file that decodes to the same records.
#include "FuzzTarget.h"
#include "StrongFixture.h"

#include "store/StrongLinks.h"

#include <QByteArray>
#include <QList>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const vqx::SecretBytes key = vqx::fuzz::fixedStoreKey();
    static const vqx::KeyFileInfo store = vqx::fuzz::fixedStore();
    const QByteArray file(reinterpret_cast<const char*>(data), qsizetype(size));
    QList<QByteArray> records;
    qint64 last = -1;
    const vqx::StrongLinksOpen r =
        vqx::decodeStrongLinks(file, key, store, [&](quint32 index, const char* rec) {
            if (qint64(index) <= last)
                std::abort();
            last = index;
            QString password;
            (void)vqx::decodeStrongRecord(rec, &password);
            records << QByteArray(rec, vqx::LinksRecord::kSize);
        });
    if (!r.ok() && !records.isEmpty())
        std::abort();
    if (r.ok() && last >= qint64(r.count))
        std::abort();
    for (const vqx::StrongDamage& d : r.damage)
        if (d.text().isEmpty())
            std::abort();
    if (r.sound()) {
        if (qsizetype(r.count) != records.size())
            std::abort();
        const vqx::Result<QByteArray> again = vqx::encodeStrongLinks(records, key, store);
        if (!again.ok())
            std::abort();
        QList<QByteArray> back;
        const vqx::StrongLinksOpen r2 =
            vqx::decodeStrongLinks(*again, key, store, [&](quint32, const char* rec) {
                back << QByteArray(rec, vqx::LinksRecord::kSize);
            });
        if (!r2.sound() || back != records)
            std::abort();
    }
    return 0;
}
