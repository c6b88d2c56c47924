#pragma once

#include "crypto/StrongKey.h"
#include "fs/Result.h"
#include "store/LinksRecord.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace vqx {

// A folder's links file in the strong form: a 64-byte header, then one sealed record per set.
//   header: 0 "VQXS", 4 version u16, 6 flags u16, 8 store id (16), 24 file id (16, new for every
//           write), 40 record count u32, 44 reserved (4), 48 keyed BLAKE2b-128 of bytes 0..47
//   record: 0 file id (16), 16 index u32, 20 nonce (24), 44 sealed size u16, 46 reserved (2),
//           48 the record's compact form (each field's used bytes after its length, padded to
//           256-byte blocks) sealed with XChaCha20-Poly1305 (+16 tag), then zeros to the fixed
//           size; associated data "VQXS", version, store id, file id, index. 3904 bytes.
// Sealing the compact form keeps a load to a few hundred bytes a record rather than 3584.
// The file id and index a record claims are in clear so that a record that does not belong
// where it sits can be named (and proven: it opens only with what it claims).
struct StrongLinks {
    static constexpr int kHeaderSize = 64;
    static constexpr int kRecordSize = 48 + 15 * 256 + 16;
};

// Whether `head` (the first bytes of a links file) starts a strong links file.
bool isStrongLinks(const QByteArray& head);

// What is wrong with a strong links file. Positions and indexes count from 0.
struct StrongDamage {
    enum class Kind {
        HeaderChanged,   // the header's bytes are changed (the records are still read)
        Cut,             // the file ends inside a record: that record is lost
        Changed,         // the record at `position` is changed (or not of this store): lost
        FromAnotherFile, // the record at `position` is sound but copied from another links file
        Moved,     // the record at `position` is this file's record `index` (swapped or moved)
        Missing,   // record `index` is not in the file (cut out)
        Repeated,  // the record at `position` repeats record `index`
        Extra,     // the record at `position` has index `index`, beyond the header's count
        Malformed, // the record at `position` opens, but its fields do not fit their widths
    };
    Kind kind;
    int position = -1;
    int index = -1;
    QString text() const;
};

struct StrongLinksOpen {
    enum class Fatal { None, NotStrong, Unsupported, AnotherStore, NoKey };
    Fatal fatal = Fatal::None;
    QString error;              // for a fatal fault
    QList<StrongDamage> damage; // each damage named; the sound records were still delivered
    quint32 count = 0;          // the records the header names (the whole records present when
                                // the header is changed)
    std::array<unsigned char, 16> fileId{};
    bool ok() const { return fatal == Fatal::None; }
    bool sound() const { return ok() && damage.isEmpty(); }
};

// Called once per sound record, in index order, with the 3584-byte record in guarded memory
// that is wiped after the call.
using StrongRecordSink = std::function<void(quint32 index, const char* record)>;
// Called once per record to fill its 3584 bytes (guarded memory, zeroed after sealing).
using StrongRecordSource = std::function<bool(quint32 index, char* record)>;

// Seals `count` records under the store key into a new links file (with a new file id).
// Fails when a record cannot be filled or there is no key.
Result<QByteArray> encodeStrongLinks(quint32 count, const StrongRecordSource& fill,
                                     const SecretBytes& storeKey, const KeyFileInfo& store);
Result<QByteArray> encodeStrongLinks(const QList<QByteArray>& records, const SecretBytes& storeKey,
                                     const KeyFileInfo& store);
// Opens a strong links file: delivers every record that is sound and names every damage.
StrongLinksOpen decodeStrongLinks(const QByteArray& file, const SecretBytes& storeKey,
                                  const KeyFileInfo& store, const StrongRecordSink& each);

// Opens a strong links file as it is read, so that each record is opened while its bytes are
// still in the cache and the file need not be held whole: `advance` is given the file's next
// bytes (those it did not use last time first) and delivers the records that are sound and in
// order from the first, returning how many bytes it used; on anything else it stops
// (`inOrder` false). At the end of the file, `whole` is the result when every record the header
// counts was delivered (the caller checks that no byte was left over); otherwise `finish`,
// given the whole file, delivers and names the rest exactly as decodeStrongLinks does. Each
// record is delivered once.
class StrongLinksReader {
public:
    StrongLinksReader(const SecretBytes& storeKey, const KeyFileInfo& store, StrongRecordSink each);
    ~StrongLinksReader();
    StrongLinksReader(const StrongLinksReader&) = delete;
    StrongLinksReader& operator=(const StrongLinksReader&) = delete;
    qint64 advance(const char* data, qint64 size);
    bool inOrder() const;
    std::optional<StrongLinksOpen> whole() const;
    StrongLinksOpen finish(const QByteArray& file);

private:
    struct Parts;
    std::unique_ptr<Parts> d_;
};

// One record in the strong form: the compatible layout (same fields, widths, method and field
// names), its texts in UTF-8 cut at a character to the same widths in bytes, not enciphered
// (the seal covers the record). The password field holds the password itself.
bool encodeStrongRecord(char* out, const LinksRecord& r, const QString& password);
// Decodes a strong record; the password is read only when asked for (`password` not null), so
// a load of the list does not bring every password into memory. `passwordCipher` stays empty.
// `sameNames` (user box, user id, pass box, pass id of the record before, when given) are
// shared by the names equal to them rather than copied.
LinksRecord decodeStrongRecord(const char* record, QString* password = nullptr,
                               const std::array<const QString*, 4>* sameNames = nullptr);

} // namespace vqx
