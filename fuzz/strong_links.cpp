// A strong links file: decoding any bytes delivers each index at most once, in order and within
// the count; every delivered record decodes without reading outside it; a file that decoded
// sound seals again to a file that decodes to the same records; reading it in steps as a
// folder load does (records opened as they arrive, the whole file judged only when needed)
// delivers the same records and names the same damage.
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
    {
        QList<QByteArray> stepped;
        vqx::StrongLinksReader reader(key, store, [&](quint32, const char* rec) {
            stepped << QByteArray(rec, vqx::LinksRecord::kSize);
        });
        const qsizetype step = 1 + qsizetype(size % 9000); // records straddle the steps
        QByteArray held;
        qsizetype at = 0;
        while (reader.inOrder() && at < file.size()) {
            held += file.mid(at, step);
            at += step;
            held.remove(0, qsizetype(reader.advance(held.constData(), held.size())));
        }
        const std::optional<vqx::StrongLinksOpen> whole = reader.whole();
        const vqx::StrongLinksOpen r3 =
            whole && at >= file.size() && held.isEmpty() && !file.isEmpty() ? *whole
                                                                            : reader.finish(file);
        if (stepped != records || r3.fatal != r.fatal || r3.count != r.count ||
            (r.ok() && r3.fileId != r.fileId) || r3.damage.size() != r.damage.size())
            std::abort();
        for (qsizetype i = 0; i < r.damage.size(); ++i)
            if (r3.damage[i].text() != r.damage[i].text())
                std::abort();
    }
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
