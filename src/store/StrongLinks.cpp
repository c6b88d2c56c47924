#include "store/StrongLinks.h"

#include "base/Module1.h"

#include <QStringDecoder>
#include <QtEndian>

#include <sodium.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <numeric>
#include <vector>

namespace vqx {
namespace {

constexpr char kMagic[4] = {'V', 'Q', 'X', 'S'};
constexpr std::uint16_t kVersion = 1;
constexpr int kVersionAt = 4, kStoreIdAt = 8, kFileIdAt = 24, kCountAt = 40, kMacAt = 48;
constexpr int kMacSize = 16;
static_assert(kMacAt + kMacSize == StrongLinks::kHeaderSize);
constexpr int kIdSize = 16;
constexpr int kRecIndexAt = 16, kRecNonceAt = 20, kRecLengthAt = 44, kRecSealedAt = 48;
constexpr int kTagSize = crypto_aead_xchacha20poly1305_ietf_ABYTES;
static_assert(crypto_aead_xchacha20poly1305_ietf_NPUBBYTES == kRecLengthAt - kRecNonceAt);
// The sealed body is the record's compact form: for each field in record order its used bytes
// (trailing blanks dropped) after a 16-bit length, then zeros to a whole number of 256-byte
// blocks. Only the blocks are sealed, so a load opens a few hundred bytes a record instead of
// the 3584; the rest of the record's place is zeros (checked, so no byte goes unchecked).
struct Field {
    int at, width;
};
constexpr Field kFields[] = {{0, 512},   {512, 2048}, {2560, 510}, {3070, 2}, {3072, 256},
                             {3328, 64}, {3392, 64},  {3456, 64},  {3520, 64}};
constexpr int kFieldCount = int(std::size(kFields));
constexpr int kPadBlock = 256;
constexpr int kCompactMax = LinksRecord::kSize + 2 * kFieldCount;
constexpr int kPaddedMax = (kCompactMax / kPadBlock + 1) * kPadBlock;
constexpr int kSealedMax = kPaddedMax + kTagSize;
static_assert(kRecSealedAt + kSealedMax == StrongLinks::kRecordSize);
static_assert(kFields[kFieldCount - 1].at + kFields[kFieldCount - 1].width == LinksRecord::kSize);
constexpr int kAdSize = 4 + 2 + kIdSize + kIdSize + 4;

// Separate keys from the store key for the header's check and the records' seal.
constexpr char kKdfContext[crypto_kdf_CONTEXTBYTES] = {'V', 'Q', 'X', 'l', 'i', 'n', 'k', 's'};
enum : std::uint64_t { kHeaderKeyId = 1, kRecordKeyId = 2 };

// Both sub-keys in one guarded allocation (each costs a few system calls, once per load).
struct SubKeys {
    static constexpr size_t kHeaderSize = crypto_generichash_KEYBYTES;
    static constexpr size_t kRecordSize = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;
    SecretBytes bytes{kHeaderSize + kRecordSize};
    bool ok = false;
    const unsigned char* header() const { return bytes.data(); }
    const unsigned char* record() const { return bytes.data() + kHeaderSize; }
};

SubKeys subKeys(const SecretBytes& storeKey) {
    SubKeys k;
    if (storeKey.size() != crypto_kdf_KEYBYTES || k.bytes.empty())
        return k;
    unsigned char* b = k.bytes.writable();
    crypto_kdf_derive_from_key(b, SubKeys::kHeaderSize, kHeaderKeyId, kKdfContext, storeKey.data());
    crypto_kdf_derive_from_key(b + SubKeys::kHeaderSize, SubKeys::kRecordSize, kRecordKeyId,
                               kKdfContext, storeKey.data());
    k.bytes.seal();
    k.ok = true;
    return k;
}

void headerMac(unsigned char* mac, const unsigned char* header, const unsigned char* key) {
    crypto_generichash(mac, kMacSize, header, kMacAt, key, SubKeys::kHeaderSize);
}

void recordAd(unsigned char* ad, const unsigned char* storeId, const unsigned char* fileId,
              quint32 index) {
    std::memcpy(ad, kMagic, 4);
    qToLittleEndian<quint16>(kVersion, ad + 4);
    std::memcpy(ad + 6, storeId, kIdSize);
    std::memcpy(ad + 6 + kIdSize, fileId, kIdSize);
    qToLittleEndian<quint32>(index, ad + 6 + 2 * kIdSize);
}

enum class Opened { Sound, Changed, Malformed };

// The compact form of a 3584-byte record into `out` (kPaddedMax bytes), padded; its size.
size_t compactRecord(unsigned char* out, const unsigned char* record) {
    size_t n = 0;
    for (const Field& f : kFields) {
        int used = f.width;
        while (used > 0 && record[f.at + used - 1] == ' ')
            --used;
        qToLittleEndian<quint16>(quint16(used), out + n);
        std::memcpy(out + n + 2, record + f.at, size_t(used));
        n += 2 + size_t(used);
    }
    const size_t padded = (n + kPadBlock - 1) / kPadBlock * kPadBlock;
    std::memset(out + n, 0, padded - n);
    return padded;
}

// Where records are opened: one 3584-byte record in guarded memory, kept blank between records
// so that opening one writes only its fields' used bytes, and wiping it (back to blanks) only
// those; then a place for the compact form.
struct OpenSlot {
    SecretBytes bytes{size_t(LinksRecord::kSize + kPaddedMax)};
    std::array<quint16, kFieldCount> used{};
    OpenSlot() {
        if (unsigned char* b = bytes.writable())
            std::memset(b, ' ', LinksRecord::kSize);
    }
    unsigned char* record() { return bytes.writable(); }
    unsigned char* compact() { return bytes.writable() + LinksRecord::kSize; }
    // Wipes the record's bytes back to blanks.
    void blank() {
        for (int f = 0; f < kFieldCount; ++f) {
            sodium_memzero(record() + kFields[f].at, used[size_t(f)]);
            std::memset(record() + kFields[f].at, ' ', used[size_t(f)]);
            used[size_t(f)] = 0;
        }
    }
};

// The record back from its padded compact form of `n` bytes into the (blank) slot: false when
// a length claims more than its field's width, or the bytes after the last field are more
// than the padding or not zeros.
bool expandRecord(OpenSlot& slot, size_t n) {
    const unsigned char* compact = slot.compact();
    size_t at = 0;
    for (int f = 0; f < kFieldCount; ++f) {
        if (n - at < 2)
            return false;
        const quint16 used = qFromLittleEndian<quint16>(compact + at);
        at += 2;
        if (used > kFields[f].width || n - at < used)
            return false;
        std::memcpy(slot.record() + kFields[f].at, compact + at, used);
        slot.used[size_t(f)] = used;
        at += used;
    }
    return n - at < kPadBlock &&
           std::all_of(compact + at, compact + n, [](unsigned char c) { return c == 0; });
}

// Opens the record at `rec` into the slot; the caller blanks the slot after use.
Opened openRecord(OpenSlot& slot, const unsigned char* rec, const unsigned char* storeId,
                  const unsigned char* key) {
    static constexpr unsigned char kZeros[StrongLinks::kRecordSize] = {};
    const int sealed = qFromLittleEndian<quint16>(rec + kRecLengthAt);
    if (sealed < kPadBlock + kTagSize || sealed > kSealedMax || (sealed - kTagSize) % kPadBlock ||
        rec[kRecLengthAt + 2] || rec[kRecLengthAt + 3] ||
        std::memcmp(rec + kRecSealedAt + sealed, kZeros, size_t(kSealedMax - sealed)) != 0)
        return Opened::Changed;
    unsigned char ad[kAdSize];
    recordAd(ad, storeId, rec, qFromLittleEndian<quint32>(rec + kRecIndexAt));
    unsigned long long padded = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(slot.compact(), &padded, nullptr,
                                                   rec + kRecSealedAt, size_t(sealed), ad, kAdSize,
                                                   rec + kRecNonceAt, key) != 0)
        return Opened::Changed;
    const bool fits = expandRecord(slot, size_t(padded));
    sodium_memzero(slot.compact(), size_t(padded));
    return fits ? Opened::Sound : Opened::Malformed;
}

// The fields lie as in the compatible record.
using namespace links_layout;

// UTF-8 of `text` cut to at most `room` bytes at a character's start.
QByteArray utf8Within(const QString& text, int room) {
    QByteArray b = text.toUtf8();
    if (b.size() > room) {
        qsizetype cut = room;
        while (cut > 0 && (static_cast<unsigned char>(b[cut]) & 0xC0) == 0x80)
            --cut;
        b.truncate(cut);
    }
    return b;
}

QString fromUtf8Checked(const char* bytes, qsizetype len, const char* what, QStringList& damage) {
    // Most texts are ASCII, which reads the same in Latin-1 without a decoder's cost.
    if (std::all_of(bytes, bytes + len,
                    [](char c) { return (static_cast<unsigned char>(c) & 0x80) == 0; }))
        return QString::fromLatin1(bytes, len);
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decode(QByteArrayView(bytes, len));
    if (decode.hasError())
        damage << QStringLiteral("the %1 is not UTF-8").arg(QLatin1String(what));
    return text;
}

QString prefixedText(const char* record, int at, int width, const char* what, QStringList& damage) {
    const PrefixedSpan span = ReadPrefixedSpan(record + at, width);
    if (span.damaged)
        damage << QStringLiteral("the %1's length prefix is not a length that fits")
                      .arg(QLatin1String(what));
    return fromUtf8Checked(record + at + 9, span.length, what, damage);
}

QString nameText(const char* field, const char* what, QStringList& damage, const QString* same) {
    // Names are short and the padding long: pass over it eight blanks at a time.
    static constexpr char kBlanks[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    int len = kNameWidth;
    while (len >= 8 && std::memcmp(field + len - 8, kBlanks, 8) == 0)
        len -= 8;
    while (len > 0 && field[len - 1] == ' ')
        --len;
    // Most records of a folder name the same boxes: an ASCII name equal to `same` shares it.
    if (same && same->size() == len) {
        const QChar* c = same->constData();
        int i = 0;
        while (i < len && (static_cast<unsigned char>(field[i]) & 0x80) == 0 &&
               c[i].unicode() == static_cast<unsigned char>(field[i]))
            ++i;
        if (i == len)
            return *same;
    }
    return fromUtf8Checked(field, len, what, damage);
}

} // namespace

bool isStrongLinks(const QByteArray& head) {
    return head.size() >= 4 && std::memcmp(head.constData(), kMagic, 4) == 0;
}

QString StrongDamage::text() const {
    const int p = position + 1, i = index + 1; // as a user counts
    switch (kind) {
    case Kind::HeaderChanged:
        return QStringLiteral("the file's header is changed");
    case Kind::Cut:
        return QStringLiteral("the file is cut inside record %1, which is lost").arg(p);
    case Kind::Changed:
        return QStringLiteral("record %1 is changed and cannot be read").arg(p);
    case Kind::Malformed:
        return QStringLiteral("record %1 opens but its fields do not fit their widths; it is "
                              "left out")
            .arg(p);
    case Kind::FromAnotherFile:
        return QStringLiteral("record %1 is copied from another links file and is left out").arg(p);
    case Kind::Moved:
        return QStringLiteral("record %1 is this file's record %2 (records swapped or moved); "
                              "it is read as record %2")
            .arg(p)
            .arg(i);
    case Kind::Missing:
        return QStringLiteral("record %1 is missing (cut out of the file)").arg(i);
    case Kind::Repeated:
        return QStringLiteral("record %1 repeats record %2 and is left out").arg(p).arg(i);
    case Kind::Extra:
        return QStringLiteral("record %1 is numbered %2, beyond the records the header counts, "
                              "and is left out")
            .arg(p)
            .arg(i);
    }
    return {};
}

Result<QByteArray> encodeStrongLinks(quint32 count, const StrongRecordSource& fill,
                                     const SecretBytes& storeKey, const KeyFileInfo& store) {
    const SubKeys keys = subKeys(storeKey);
    SecretBytes plain(LinksRecord::kSize), compact(kPaddedMax);
    if (!keys.ok || plain.empty() || compact.empty())
        return Result<QByteArray>::failure(QStringLiteral("the store key is not held"));
    const qint64 total = StrongLinks::kHeaderSize + qint64(count) * StrongLinks::kRecordSize;
    QByteArray file(total, '\0');
    auto* h = reinterpret_cast<unsigned char*>(file.data());
    std::memcpy(h, kMagic, 4);
    qToLittleEndian<quint16>(kVersion, h + kVersionAt);
    std::memcpy(h + kStoreIdAt, store.storeId.data(), kIdSize);
    randombytes_buf(h + kFileIdAt, kIdSize);
    qToLittleEndian<quint32>(count, h + kCountAt);
    headerMac(h + kMacAt, h, keys.header());
    for (quint32 i = 0; i < count; ++i) {
        unsigned char* rec = h + StrongLinks::kHeaderSize + qint64(i) * StrongLinks::kRecordSize;
        std::memset(plain.writable(), ' ', LinksRecord::kSize);
        if (!fill(i, reinterpret_cast<char*>(plain.writable()))) {
            sodium_memzero(plain.writable(), plain.size());
            return Result<QByteArray>::failure(
                QStringLiteral("record %1 could not be written").arg(i + 1));
        }
        std::memcpy(rec, h + kFileIdAt, kIdSize);
        qToLittleEndian<quint32>(i, rec + kRecIndexAt);
        randombytes_buf(rec + kRecNonceAt, crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
        const size_t padded = compactRecord(compact.writable(), plain.data());
        sodium_memzero(plain.writable(), plain.size());
        qToLittleEndian<quint16>(quint16(padded + kTagSize), rec + kRecLengthAt);
        unsigned char ad[kAdSize];
        recordAd(ad, store.storeId.data(), h + kFileIdAt, i);
        crypto_aead_xchacha20poly1305_ietf_encrypt(rec + kRecSealedAt, nullptr, compact.data(),
                                                   padded, ad, kAdSize, nullptr, rec + kRecNonceAt,
                                                   keys.record());
        sodium_memzero(compact.writable(), padded);
    }
    return file;
}

Result<QByteArray> encodeStrongLinks(const QList<QByteArray>& records, const SecretBytes& storeKey,
                                     const KeyFileInfo& store) {
    return encodeStrongLinks(
        quint32(records.size()),
        [&records](quint32 i, char* out) {
            if (records[i].size() != LinksRecord::kSize)
                return false;
            std::memcpy(out, records[i].constData(), LinksRecord::kSize);
            return true;
        },
        storeKey, store);
}

struct StrongLinksReader::Parts {
    SubKeys keys;
    OpenSlot slot;
    KeyFileInfo store;
    StrongRecordSink each;
    bool inOrder = true;     // everything looked at so far is sound and in order
    bool headerRead = false; // the header is checked (and sound)
    std::array<unsigned char, kIdSize> fileId{};
    quint32 count = 0;
    quint32 done = 0; // records 0..done-1 are delivered
};

StrongLinksReader::StrongLinksReader(const SecretBytes& storeKey, const KeyFileInfo& store,
                                     StrongRecordSink each)
    : d_(std::make_unique<Parts>()) {
    d_->keys = subKeys(storeKey);
    d_->store = store;
    d_->each = std::move(each);
    d_->inOrder = d_->keys.ok && !d_->slot.bytes.empty();
}

StrongLinksReader::~StrongLinksReader() = default;

qint64 StrongLinksReader::advance(const char* data, qint64 size) {
    Parts& d = *d_;
    if (!d.inOrder)
        return 0;
    const auto* h = reinterpret_cast<const unsigned char*>(data);
    qint64 used = 0;
    if (!d.headerRead) {
        if (size < StrongLinks::kHeaderSize)
            return 0;
        unsigned char mac[kMacSize];
        headerMac(mac, h, d.keys.header());
        if (std::memcmp(h, kMagic, 4) != 0 || sodium_memcmp(mac, h + kMacAt, kMacSize) != 0 ||
            qFromLittleEndian<quint16>(h + kVersionAt) != kVersion) {
            d.inOrder = false; // left to finish, which names what is wrong
            return 0;
        }
        std::memcpy(d.fileId.data(), h + kFileIdAt, kIdSize);
        d.count = qFromLittleEndian<quint32>(h + kCountAt);
        d.headerRead = true;
        used = StrongLinks::kHeaderSize;
    }
    while (d.done < d.count && used + StrongLinks::kRecordSize <= size) {
        const unsigned char* rec = h + used;
        const bool sound =
            qFromLittleEndian<quint32>(rec + kRecIndexAt) == d.done &&
            std::memcmp(rec, d.fileId.data(), kIdSize) == 0 &&
            openRecord(d.slot, rec, d.store.storeId.data(), d.keys.record()) == Opened::Sound;
        if (sound)
            d.each(d.done, reinterpret_cast<const char*>(d.slot.record()));
        d.slot.blank();
        if (!sound) {
            d.inOrder = false;
            return used;
        }
        ++d.done;
        used += StrongLinks::kRecordSize;
    }
    return used;
}

bool StrongLinksReader::inOrder() const {
    return d_->inOrder;
}

std::optional<StrongLinksOpen> StrongLinksReader::whole() const {
    const Parts& d = *d_;
    if (!d.inOrder || !d.headerRead || d.done != d.count)
        return std::nullopt;
    StrongLinksOpen r;
    r.count = d.count;
    r.fileId = d.fileId;
    return r;
}

StrongLinksOpen decodeStrongLinks(const QByteArray& file, const SecretBytes& storeKey,
                                  const KeyFileInfo& store, const StrongRecordSink& each) {
    return StrongLinksReader(storeKey, store, each).finish(file);
}

StrongLinksOpen StrongLinksReader::finish(const QByteArray& file) {
    Parts& d = *d_;
    const StrongRecordSink& each = d.each;
    const KeyFileInfo& store = d.store;
    StrongLinksOpen r;
    if (file.size() < StrongLinks::kHeaderSize || !isStrongLinks(file)) {
        r.fatal = StrongLinksOpen::Fatal::NotStrong;
        r.error = isStrongLinks(file) ? QStringLiteral("the links file is cut inside its header")
                                      : QStringLiteral("the links file is not in the strong form");
        return r;
    }
    const SubKeys& keys = d.keys;
    OpenSlot& slot = d.slot;
    if (!keys.ok || slot.bytes.empty()) {
        r.fatal = StrongLinksOpen::Fatal::NoKey;
        r.error = QStringLiteral("the store key is not held");
        return r;
    }
    const auto* h = reinterpret_cast<const unsigned char*>(file.constData());
    const qint64 body = file.size() - StrongLinks::kHeaderSize;
    const qint64 whole = body / StrongLinks::kRecordSize;
    auto recAt = [h](qint64 p) {
        return h + StrongLinks::kHeaderSize + p * StrongLinks::kRecordSize;
    };
    auto opens = [&](qint64 p) { // the seal opens: the record is of this store
        const bool of =
            openRecord(slot, recAt(p), store.storeId.data(), keys.record()) != Opened::Changed;
        slot.blank();
        return of;
    };

    unsigned char mac[kMacSize];
    headerMac(mac, h, keys.header());
    const bool headerSound = sodium_memcmp(mac, h + kMacAt, kMacSize) == 0;
    if (headerSound) {
        if (qFromLittleEndian<quint16>(h + kVersionAt) != kVersion) {
            r.fatal = StrongLinksOpen::Fatal::Unsupported;
            r.error = QStringLiteral("the links file is of version %1; this program reads "
                                     "version %2")
                          .arg(qFromLittleEndian<quint16>(h + kVersionAt))
                          .arg(kVersion);
            return r;
        }
        std::memcpy(r.fileId.data(), h + kFileIdAt, kIdSize);
        r.count = qFromLittleEndian<quint32>(h + kCountAt);
    } else {
        // The header's claims are not to be trusted: the file is the one its sound records
        // name (the first that opens). None opening and another store id: another store's file.
        qint64 p = 0;
        while (p < whole && !opens(p))
            ++p;
        if (p == whole && std::memcmp(h + kStoreIdAt, store.storeId.data(), kIdSize) != 0) {
            r.fatal = StrongLinksOpen::Fatal::AnotherStore;
            r.error = QStringLiteral("the links file belongs to another store");
            return r;
        }
        r.damage << StrongDamage{StrongDamage::Kind::HeaderChanged};
        std::memcpy(r.fileId.data(), p < whole ? recAt(p) : h + kFileIdAt, kIdSize);
        r.count = quint32(whole);
    }
    const bool partial = body % StrongLinks::kRecordSize != 0;
    if (partial)
        r.damage << StrongDamage{StrongDamage::Kind::Cut, int(whole)};

    // Read in the order the records claim, so swapped records are delivered where they belong;
    // a claim that is not true fails to open.
    std::vector<qint64> order(static_cast<size_t>(whole));
    std::iota(order.begin(), order.end(), 0);
    auto claim = [&](qint64 p) { return qFromLittleEndian<quint32>(recAt(p) + kRecIndexAt); };
    auto byClaim = [&](qint64 a, qint64 b) { return claim(a) < claim(b); };
    if (!std::is_sorted(order.begin(), order.end(), byClaim)) // a sound file is in order
        std::stable_sort(order.begin(), order.end(), byClaim);
    std::vector<bool> delivered(r.count, false);
    std::vector<bool> lost(static_cast<size_t>(whole), false);
    // The records advance delivered (sound, in order, from the first): each is where the
    // sorted order would deliver it first, so the rest is judged as if they were delivered in
    // their turn.
    const quint32 done = headerSound ? std::min(d.done, r.count) : 0;
    std::fill(delivered.begin(), delivered.begin() + done, true);
    QList<StrongDamage> found;
    // Opened one at a time (each is a few hundred bytes to open), judged and handed out in
    // index order; only one record is ever open in memory.
    for (const qint64 p : order) {
        if (p < qint64(done))
            continue;
        const unsigned char* rec = recAt(p);
        const quint32 index = claim(p);
        const Opened opened = openRecord(slot, rec, store.storeId.data(), keys.record());
        if (opened == Opened::Changed) {
            lost[p] = true;
            found << StrongDamage{StrongDamage::Kind::Changed, int(p)};
        } else if (opened == Opened::Malformed) {
            lost[p] = true;
            found << StrongDamage{StrongDamage::Kind::Malformed, int(p)};
        } else if (std::memcmp(rec, r.fileId.data(), kIdSize) != 0) {
            lost[p] = true;
            found << StrongDamage{StrongDamage::Kind::FromAnotherFile, int(p)};
        } else if (index >= r.count) {
            lost[p] = true;
            found << StrongDamage{StrongDamage::Kind::Extra, int(p), int(index)};
        } else if (delivered[index]) {
            lost[p] = true;
            found << StrongDamage{StrongDamage::Kind::Repeated, int(p), int(index)};
        } else {
            if (index != p)
                found << StrongDamage{StrongDamage::Kind::Moved, int(p), int(index)};
            delivered[index] = true;
            each(index, reinterpret_cast<const char*>(slot.record()));
        }
        slot.blank();
    }
    // A record missing where a record was refused (changed, foreign) or cut is that record:
    // named once.
    for (quint32 i = 0; i < r.count; ++i)
        if (!delivered[i] && !(qint64(i) < whole && lost[i]) && !(partial && qint64(i) == whole))
            found << StrongDamage{StrongDamage::Kind::Missing, -1, int(i)};
    // In file order; a missing record where it would have been.
    auto place = [](const StrongDamage& d) {
        return std::pair(d.position >= 0 ? d.position : d.index, d.position);
    };
    std::stable_sort(found.begin(), found.end(), [&](const StrongDamage& a, const StrongDamage& b) {
        return place(a) < place(b);
    });
    r.damage << found;
    return r;
}

bool encodeStrongRecord(char* out, const LinksRecord& r, const QString& password) {
    std::memset(out, ' ', LinksRecord::kSize);
    WritePrefixedField(out + kTitleAt, kTitleWidth, utf8Within(r.title, kTitleWidth - 9));
    WritePrefixedField(out + kUrlAt, kUrlWidth, utf8Within(r.url, kUrlWidth - 9));
    WritePrefixedField(out + kUserAt, kUserWidth, utf8Within(r.username, kUserWidth - 9));
    qToLittleEndian<qint16>(r.method, out + kMethodAt);
    QByteArray pw = utf8Within(password, kPasswordWidth - 9);
    WritePrefixedField(out + kPasswordAt, kPasswordWidth, pw);
    sodium_memzero(pw.data(), size_t(pw.size()));
    WritePlainField(out + kUserBoxAt, kNameWidth, utf8Within(r.userBox, kNameWidth));
    WritePlainField(out + kUserIdAt, kNameWidth, utf8Within(r.userId, kNameWidth));
    WritePlainField(out + kPassBoxAt, kNameWidth, utf8Within(r.passBox, kNameWidth));
    WritePlainField(out + kPassIdAt, kNameWidth, utf8Within(r.passId, kNameWidth));
    return true;
}

LinksRecord decodeStrongRecord(const char* record, QString* password,
                               const std::array<const QString*, 4>* sameNames) {
    const auto same = [sameNames](int i) { return sameNames ? (*sameNames)[size_t(i)] : nullptr; };
    LinksRecord r;
    r.title = prefixedText(record, kTitleAt, kTitleWidth, "title", r.damage);
    r.url = prefixedText(record, kUrlAt, kUrlWidth, "URL", r.damage);
    r.username = prefixedText(record, kUserAt, kUserWidth, "username", r.damage);
    const qint16 method = qFromLittleEndian<qint16>(record + kMethodAt);
    if (method >= kAutoEnter && method <= kManualEnter) {
        r.method = method;
    } else {
        r.damage
            << QStringLiteral("the logon method %1 is unknown (read as Direct-Enter)").arg(method);
        r.method = kDirectEnter;
    }
    if (password)
        *password = prefixedText(record, kPasswordAt, kPasswordWidth, "password", r.damage);
    r.userBox = nameText(record + kUserBoxAt, "user box", r.damage, same(0));
    r.userId = nameText(record + kUserIdAt, "user id", r.damage, same(1));
    r.passBox = nameText(record + kPassBoxAt, "pass box", r.damage, same(2));
    r.passId = nameText(record + kPassIdAt, "pass id", r.damage, same(3));
    return r;
}

} // namespace vqx
