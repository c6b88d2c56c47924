/*
 * Makes, opens and rewraps the key file of a strong store. A random 32-byte store key is wrapped
 * with XChaCha20-Poly1305 under a key that Argon2id derives from the password. The file's first 56
 * bytes are bound as associated data, and a generic hash of bytes 0..127 closes the 160-byte file.
 * parse checks magic, size and hash before it trusts any field, then version, derivation id and
 * parameter range; openKeyFile adds the derivation and the unwrap. SecretBytes holds keys in
 * sodium_malloc memory that seal makes read-only.
 */
#include "crypto/StrongKey.h"

#include <QtEndian>

#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <utility>

namespace vqx {
namespace {

// Key file layout (little-endian).
constexpr char kMagic[4] = {'V', 'Q', 'X', 'K'};
constexpr std::uint16_t kVersion = 1;
constexpr std::uint16_t kKdfArgon2id13 = 1;
// The offsets give the field widths: version and derivation id 2 bytes each, the two limits 8
// each, salt and store id 16 each, nonce 24, wrapped key 48 (32-byte key plus 16-byte tag), then a
// 32-byte hash.
constexpr int kVersionAt = 4, kKdfAt = 6, kOpsAt = 8, kMemAt = 16, kSaltAt = 24, kStoreIdAt = 40,
              kNonceAt = 56, kWrappedAt = 80, kHashAt = 128;
// Because the header, parameters, salt and store id are associated data, changing any of them
// makes the unwrap fail even with the right password.
constexpr int kBoundSize = kNonceAt; // bytes 0..55 are the associated data of the wrapped key
constexpr int kWrappedSize = kStoreKeySize + crypto_aead_xchacha20poly1305_ietf_ABYTES;
static_assert(kWrappedAt + kWrappedSize == kHashAt);
static_assert(kHashAt + crypto_generichash_BYTES == KeyFileInfo::kSize);
static_assert(crypto_pwhash_SALTBYTES == 16);
static_assert(crypto_aead_xchacha20poly1305_ietf_NPUBBYTES == kWrappedAt - kNonceAt);

// What a key file may ask of the derivation: at least the library's minimum, at most what a
// desktop can give (a damaged or hostile file must not make the unlock take the machine).
constexpr std::uint64_t kMaxOps = 64;
constexpr std::uint64_t kMaxMem = std::uint64_t(4) << 30;

bool sodiumReady() {
    // A function-local static, so sodium_init runs once, on first use, and every later call reuses
    // its result.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

bool paramsAllowed(const KdfParams& p) {
    // Both limits need the library's minimum; example: a file asking for 8 GiB or 100 passes is
    // refused before any derivation runs.
    return p.opslimit >= crypto_pwhash_OPSLIMIT_MIN && p.opslimit <= kMaxOps &&
           p.memlimit >= crypto_pwhash_MEMLIMIT_MIN && p.memlimit <= kMaxMem;
}

// The key derived from the password, in guarded memory; empty when the memory was refused.
SecretBytes deriveKey(const QString& password, const unsigned char* salt, const KdfParams& p) {
    SecretBytes key(kStoreKeySize);
    // Empty when the library did not start or sodium_malloc refused the memory.
    if (key.empty())
        return key;
    // The strong form hashes the password's UTF-8 bytes, not the code-page bytes of the RC4 path,
    // and zeroes them whether or not the derivation succeeds.
    QByteArray utf8 = password.toUtf8();
    const int rc = crypto_pwhash(key.writable(), kStoreKeySize, utf8.constData(),
                                 static_cast<unsigned long long>(utf8.size()), salt, p.opslimit,
                                 static_cast<size_t>(p.memlimit), crypto_pwhash_ALG_ARGON2ID13);
    sodium_memzero(utf8.data(), static_cast<size_t>(utf8.size()));
    if (rc != 0)
        return SecretBytes();
    key.seal();
    return key;
}

QByteArray buildKeyFile(const KeyFileInfo& info, const SecretBytes& storeKey,
                        const QString& password, QString& error) {
    const SecretBytes wrapKey = deriveKey(password, info.salt.data(), info.kdf);
    if (wrapKey.empty()) {
        error = QStringLiteral("the key derivation could not get its memory");
        return {};
    }
    // Zero-filled, and every one of the 160 bytes is written below.
    QByteArray file(KeyFileInfo::kSize, '\0');
    auto* b = reinterpret_cast<unsigned char*>(file.data());
    std::memcpy(b, kMagic, 4);
    qToLittleEndian<quint16>(kVersion, b + kVersionAt);
    qToLittleEndian<quint16>(kKdfArgon2id13, b + kKdfAt);
    qToLittleEndian<quint64>(info.kdf.opslimit, b + kOpsAt);
    qToLittleEndian<quint64>(info.kdf.memlimit, b + kMemAt);
    std::memcpy(b + kSaltAt, info.salt.data(), info.salt.size());
    std::memcpy(b + kStoreIdAt, info.storeId.data(), info.storeId.size());
    // A fresh nonce on every build, so wrapping the same store key twice gives different files.
    randombytes_buf(b + kNonceAt, crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
    // Ciphertext and tag fill bytes 80..127, and bytes 0..55 are authenticated with them.
    crypto_aead_xchacha20poly1305_ietf_encrypt(b + kWrappedAt, nullptr, storeKey.data(),
                                               kStoreKeySize, b, kBoundSize, nullptr, b + kNonceAt,
                                               wrapKey.data());
    // The hash is written last, so it covers the nonce and the wrapped key too.
    crypto_generichash(b + kHashAt, crypto_generichash_BYTES, b, kHashAt, nullptr, 0);
    return file;
}

KeyOpen parse(const QByteArray& file) {
    KeyOpen r;
    auto fail = [&r](KeyFault f, QString why) {
        r.fault = f;
        r.error = std::move(why);
        // The fail lambda fills in the fault and moves r out; each use returns at once, so the
        // moved-from r is never touched again.
        return std::move(r);
    };
    if (!sodiumReady())
        return fail(KeyFault::NoResources,
                    QStringLiteral("the cryptography library did not start"));
    const auto* b = reinterpret_cast<const unsigned char*>(file.constData());
    // The short-size guard keeps memcmp within the data, and testing the magic before the size
    // tells a foreign file from a cut one.
    if (file.size() < 4 || std::memcmp(b, kMagic, 4) != 0)
        return fail(KeyFault::Damaged, QStringLiteral("the key file is not a key file of this "
                                                      "program (its first bytes are changed)"));
    if (file.size() != KeyFileInfo::kSize)
        return fail(KeyFault::Damaged,
                    QStringLiteral("the key file is %1 bytes instead of %2 (cut or lengthened)")
                        .arg(file.size())
                        .arg(KeyFileInfo::kSize));
    unsigned char hash[crypto_generichash_BYTES];
    // The hash is checked before any field is read, so any changed byte is reported as Damaged,
    // whatever the password.
    crypto_generichash(hash, sizeof hash, b, kHashAt, nullptr, 0);
    if (sodium_memcmp(hash, b + kHashAt, sizeof hash) != 0)
        return fail(KeyFault::Damaged,
                    QStringLiteral("the key file is damaged (its check sum does not match)"));
    // The fields are read before the version test, so an Unsupported result still carries them and
    // its message can name the version.
    r.info.version = qFromLittleEndian<quint16>(b + kVersionAt);
    r.info.kdf.opslimit = qFromLittleEndian<quint64>(b + kOpsAt);
    r.info.kdf.memlimit = qFromLittleEndian<quint64>(b + kMemAt);
    std::memcpy(r.info.salt.data(), b + kSaltAt, r.info.salt.size());
    std::memcpy(r.info.storeId.data(), b + kStoreIdAt, r.info.storeId.size());
    if (r.info.version != kVersion)
        return fail(KeyFault::Unsupported,
                    QStringLiteral("the key file is of version %1; this program reads version %2")
                        .arg(r.info.version)
                        .arg(kVersion));
    if (qFromLittleEndian<quint16>(b + kKdfAt) != kKdfArgon2id13)
        return fail(KeyFault::Unsupported,
                    QStringLiteral("the key file names key derivation %1, which is not known")
                        .arg(qFromLittleEndian<quint16>(b + kKdfAt)));
    if (!paramsAllowed(r.info.kdf))
        return fail(KeyFault::Unsupported,
                    QStringLiteral("the key file asks for %1 passes over %2 KiB, outside what "
                                   "this program allows")
                        .arg(r.info.kdf.opslimit)
                        .arg(r.info.kdf.memlimit / 1024));
    return r;
}

} // namespace

SecretBytes::SecretBytes(std::size_t size) {
    // A zero size or an unstarted library leaves a null, empty object.
    if (size == 0 || !sodiumReady())
        return;
    ptr_ = static_cast<unsigned char*>(sodium_malloc(size));
    if (ptr_ == nullptr)
        return;
    size_ = size;
    sodium_memzero(ptr_, size_);
}

SecretBytes::~SecretBytes() {
    release();
}

SecretBytes::SecretBytes(SecretBytes&& other) noexcept
    : ptr_(std::exchange(other.ptr_, nullptr)), size_(std::exchange(other.size_, 0)),
      sealed_(std::exchange(other.sealed_, false)), wiped_(std::exchange(other.wiped_, false)) {}

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept {
    // The self-move guard matters because release would free the very buffer being taken.
    if (this != &other) {
        release();
        ptr_ = std::exchange(other.ptr_, nullptr);
        size_ = std::exchange(other.size_, 0);
        sealed_ = std::exchange(other.sealed_, false);
        wiped_ = std::exchange(other.wiped_, false);
    }
    return *this;
}

void SecretBytes::seal() {
    // Calling seal again does nothing.
    if (ptr_ != nullptr && !sealed_) {
        sodium_mprotect_readonly(ptr_);
        sealed_ = true;
    }
}

void SecretBytes::wipe() {
    if (ptr_ == nullptr || wiped_)
        return;
    // Sealed memory is read-only, so it must be made writable to be zeroed. Afterwards it is
    // read-only whatever its state before, and wiped_ stops a second pass. The allocation lives
    // until release.
    sodium_mprotect_readwrite(ptr_);
    sodium_memzero(ptr_, size_);
    sodium_mprotect_readonly(ptr_);
    sealed_ = true;
    wiped_ = true;
}

void SecretBytes::release() {
    if (ptr_ != nullptr)
        sodium_free(ptr_); // zeroes before it unmaps
    ptr_ = nullptr;
    size_ = 0;
    sealed_ = false;
    wiped_ = false;
}

KdfParams calibrateKdf(double targetSeconds) {
    // Starts from the library's moderate limits and returns them unchanged if the library is not
    // started or a run fails.
    KdfParams p{crypto_pwhash_OPSLIMIT_MODERATE, crypto_pwhash_MEMLIMIT_MODERATE};
    if (!sodiumReady())
        return p;
    // The output of these runs is thrown away; only their timing is used.
    unsigned char salt[crypto_pwhash_SALTBYTES] = {};
    unsigned char out[kStoreKeySize];
    const char probe[] = "calibration";
    // The fastest of three: other work on the machine only ever slows a run down. A run far
    // over the target needs no second look: the floor decides.
    double seconds = 1e9;
    // The first run always happens, and at most three happen. Example: with a target of 1 s, a
    // first run of 5 s ends the loop.
    for (int i = 0; i < 3 && (i == 0 || seconds < 4 * targetSeconds); ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (crypto_pwhash(out, sizeof out, probe, sizeof probe - 1, salt, p.opslimit,
                          static_cast<size_t>(p.memlimit), crypto_pwhash_ALG_ARGON2ID13) != 0)
            return p;
        seconds = std::min(
            seconds,
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    // The 1e-6 floor keeps a near-zero timing from dividing by zero.
    const double scale = targetSeconds / std::max(seconds, 1e-6);
    if (scale >= 1) {
        // Memory first (what makes guessing on special hardware dear), up to 1 GiB, then passes.
        constexpr std::uint64_t kMiB = std::uint64_t(1) << 20;
        // Example: scale 8 from 256 MiB gives 2 GiB, capped at 1 GiB. The left-over scale is
        // 8·256/1024 = 2, so passes go from 3 to 6.
        const std::uint64_t mem = std::min<std::uint64_t>(
            std::uint64_t(double(p.memlimit) * scale) / kMiB * kMiB, std::uint64_t(1) << 30);
        // This is the part of the scale that memory could not absorb, passed on to the passes.
        const double left = scale * double(p.memlimit) / double(std::max(mem, p.memlimit));
        p.memlimit = std::max(mem, p.memlimit);
        p.opslimit = std::max<std::uint64_t>(
            p.opslimit, std::uint64_t(std::llround(double(p.opslimit) * left)));
    } else {
        // A machine slower than the target keeps the memory and loses passes, with a floor of 2.
        // Example: scale 0.5 gives round(1.5) = 2.
        p.opslimit =
            std::max<std::uint64_t>(2, std::uint64_t(std::llround(double(p.opslimit) * scale)));
    }
    return p;
}

KeyCreate createKeyFile(const QString& password, const KdfParams* kdf) {
    KeyCreate r;
    if (!sodiumReady()) {
        r.error = QStringLiteral("the cryptography library did not start");
        return r;
    }
    r.info.version = kVersion;
    // Explicit parameters must pass the same bounds a file is read with.
    r.info.kdf = kdf ? *kdf : calibrateKdf();
    if (!paramsAllowed(r.info.kdf)) {
        r.error = QStringLiteral("the key derivation's parameters are outside what is allowed");
        return r;
    }
    // Each new file gets its own salt and store id.
    randombytes_buf(r.info.salt.data(), r.info.salt.size());
    randombytes_buf(r.info.storeId.data(), r.info.storeId.size());
    SecretBytes key(kStoreKeySize);
    if (key.empty()) {
        r.error = QStringLiteral("no guarded memory for the store key");
        return r;
    }
    crypto_aead_xchacha20poly1305_ietf_keygen(key.writable());
    key.seal();
    r.file = buildKeyFile(r.info, key, password, r.error);
    // The store key is handed out only when the file was built; otherwise it is freed here and
    // r.error says why.
    if (r.ok())
        r.storeKey = std::move(key);
    return r;
}

KeyOpen readKeyFile(const QByteArray& file) {
    // Checks a file without a password, so no derivation cost is paid.
    return parse(file);
}

KeyOpen openKeyFile(const QByteArray& file, const QString& password) {
    KeyOpen r = parse(file);
    if (!r.ok())
        return r;
    const auto* b = reinterpret_cast<const unsigned char*>(file.constData());
    // Argon2id runs only after parse has accepted the parameters it will use.
    const SecretBytes wrapKey = deriveKey(password, r.info.salt.data(), r.info.kdf);
    if (wrapKey.empty()) {
        r.fault = KeyFault::NoResources;
        // memlimit >> 20 is MiB; example: 1073741824 bytes shows as 1024.
        r.error = QStringLiteral("the key derivation could not get its %1 MiB of memory")
                      .arg(r.info.kdf.memlimit >> 20);
        return r;
    }
    SecretBytes key(kStoreKeySize);
    if (key.empty()) {
        r.fault = KeyFault::NoResources;
        r.error = QStringLiteral("no guarded memory for the store key");
        return r;
    }
    // The check sum matched, so a failure here is the password (or a file forged whole).
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(key.writable(), nullptr, nullptr, b + kWrappedAt,
                                                   kWrappedSize, b, kBoundSize, b + kNonceAt,
                                                   wrapKey.data()) != 0) {
        // A wrong password leaves key unsealed, and it is freed when the function returns.
        r.fault = KeyFault::WrongPassword;
        r.error = QStringLiteral("the password is wrong");
        return r;
    }
    key.seal();
    r.storeKey = std::move(key);
    return r;
}

QByteArray rewrapKeyFile(const KeyFileInfo& info, const SecretBytes& storeKey,
                         const QString& newPassword, const KdfParams* kdf) {
    // Fails with an empty result and no reason when the library is not started or the store key is
    // not 32 bytes.
    if (!sodiumReady() || storeKey.size() != kStoreKeySize)
        return {};
    // Keeps the store id and the store key itself; only the version, parameters, salt, nonce and
    // wrapping change.
    KeyFileInfo next = info;
    next.version = kVersion;
    next.kdf = kdf ? *kdf : calibrateKdf();
    if (!paramsAllowed(next.kdf))
        return {};
    randombytes_buf(next.salt.data(), next.salt.size());
    QString error;
    // The reason is dropped, so the caller can only tell failure from an empty result.
    return buildKeyFile(next, storeKey, newPassword, error);
}

} // namespace vqx
