#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>

namespace vqx {

// Secret bytes in guarded memory (sodium_malloc: guard pages, locked where the system allows):
// read-only once filled, zeroed by wipe() and on destruction. Never copied; a move hands the
// memory over.
class SecretBytes {
public:
    SecretBytes() = default;
    explicit SecretBytes(std::size_t size); // zeroed and writable until seal(); empty on failure
    ~SecretBytes();
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;
    SecretBytes(SecretBytes&& other) noexcept;
    SecretBytes& operator=(SecretBytes&& other) noexcept;

    bool empty() const { return size_ == 0 || wiped_; }
    std::size_t size() const { return empty() ? 0 : size_; }
    // Read access; null when empty or wiped.
    const unsigned char* data() const { return empty() ? nullptr : ptr_; }
    // Write access before seal(); null afterwards.
    unsigned char* writable() { return sealed_ || empty() ? nullptr : ptr_; }
    // Makes the bytes read-only: a stray write faults instead of changing the key.
    void seal();
    // Zeroes the bytes at once. The (zeroed) memory is released on destruction, so a holder of
    // an old data() pointer reads zeros, not someone else's memory.
    void wipe();

private:
    void release();
    unsigned char* ptr_ = nullptr;
    std::size_t size_ = 0;
    bool sealed_ = false;
    bool wiped_ = false;
};

// Argon2id cost: passes and memory in bytes, as the library counts them.
struct KdfParams {
    std::uint64_t opslimit = 0;
    std::uint64_t memlimit = 0;
};

// The library's "moderate" memory, raised (then passes raised) or passes lowered (never below
// two) until one derivation takes about `targetSeconds` here. Runs the derivation a few times.
KdfParams calibrateKdf(double targetSeconds = 0.5);

// The key file: the store id, the Argon2id parameters and salt, and the random store key sealed
// under the key derived from the window password. 160 bytes; see docs/strong-format.md.
struct KeyFileInfo {
    static constexpr int kSize = 160;
    static constexpr int kStoreIdSize = 16;
    std::uint16_t version = 0;
    KdfParams kdf;
    std::array<unsigned char, 16> salt{};
    std::array<unsigned char, kStoreIdSize> storeId{};
};

// Why a key file did not open.
enum class KeyFault {
    None,
    WrongPassword, // the file is sound: the password is not the one it was made with
    Damaged,       // the file's bytes are changed, cut or not a key file
    Unsupported,   // a sound file of a later version, or asking for more than this program allows
    NoResources,   // the derivation could not get its memory
};

struct KeyOpen {
    KeyFault fault = KeyFault::None;
    QString error;        // what went wrong, for the user; empty on success
    KeyFileInfo info;     // filled when the file's layout was read
    SecretBytes storeKey; // the store key on success
    bool ok() const { return fault == KeyFault::None; }
};

struct KeyCreate {
    QByteArray file; // the key file's bytes; empty on failure
    QString error;
    KeyFileInfo info;
    SecretBytes storeKey;
    bool ok() const { return !file.isEmpty(); }
};

inline constexpr int kStoreKeySize = 32;

// A new store: a random store key and store id, sealed under `password` with `kdf` (the
// calibrated defaults when not given).
KeyCreate createKeyFile(const QString& password, const KdfParams* kdf = nullptr);
// Opens a key file with the window password: a damaged file is told from a wrong password.
KeyOpen openKeyFile(const QByteArray& file, const QString& password);
// Only the layout and integrity of a key file, without the password (no derivation is run).
KeyOpen readKeyFile(const QByteArray& file);
// The same store key and store id sealed under a new password with a new salt (and `kdf`, or
// the calibrated defaults when not given). Empty on failure.
QByteArray rewrapKeyFile(const KeyFileInfo& info, const SecretBytes& storeKey,
                         const QString& newPassword, const KdfParams* kdf = nullptr);

} // namespace vqx
