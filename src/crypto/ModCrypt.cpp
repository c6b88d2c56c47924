/*
 * Implements the cipher service. A connection flag, set by CryptInit and cleared by CryptDone,
 * gates every call. Texts become code-page bytes, go through RC4 under a key schedule cached for
 * the last password, and are turned back into text. Once a strong store key is set, CryptStr and
 * the calls built on it (EncryptStr, DecryptStr, encrypted) use an XChaCha20 stream instead, keyed
 * by a memory key derived from the store key, with the first 1024 stream bytes cached. The
 * destructor runs CryptDone and then forgetStrongStore, so the cached schedule and the strong keys
 * are wiped however the object ends.
 */
#include "crypto/ModCrypt.h"

#include "crypto/Ansi.h"

#include <sodium.h>

#include <cstdio>

namespace vqx {

ModCrypt::ModCrypt(ErrorSink sink) : sink_(std::move(sink)) {}

ModCrypt::~ModCrypt() {
    CryptDone();
    forgetStrongStore();
}

bool ModCrypt::CryptInit() {
    // No key container is needed here, so acquiring the context cannot fail.
    connected_ = true;
    return true;
}

void ModCrypt::CryptDone() {
    connected_ = false;
    wipe(cachedPassword_);
    // Resetting the optional destroys the schedule, whose destructor zeroes its permutation.
    cachedSchedule_.reset();
}

void ModCrypt::CryptErr(const QString& message) {
    if (sink_)
        sink_(message);
    else
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

const Rc4Schedule& ModCrypt::scheduleFor(const QString& password) {
    // Compared by value, so an equal password in another buffer still reuses the schedule; a
    // file's fields under one password are scheduled once.
    if (!cachedSchedule_ || cachedPassword_ != password) {
        // Characters outside the code page become "?" here, so the key is derived from that form
        // of the password.
        QByteArray bytes = toAnsi(password);
        CipherKey key = deriveKey(bytes);
        cachedSchedule_.emplace(key);
        // Once the schedule holds the permutation, the key and the password bytes are no longer
        // needed and are zeroed at once.
        key.fill(0);
        wipe(bytes);
        wipe(cachedPassword_);
        // A copy of its own: CryptDone wipes it, and the caller's password (the window
        // password) lives on.
        cachedPassword_ = secretCopy(password);
    }
    // The reference stays valid until a different password is scheduled or CryptDone runs.
    return *cachedSchedule_;
}

bool ModCrypt::cryptBytes(char* data, qsizetype size, const QString& password) {
    if (!connected_)
        return false;
    // A zero-length field skips scheduleFor, so it neither derives a key nor replaces the cache.
    if (size > 0)
        rc4(scheduleFor(password), data, size);
    return true;
}

bool ModCrypt::cryptBytes(QByteArray& bytes, const QString& password) {
    if (!connected_)
        return false;
    // Empty bytes succeed untouched; for the rest, non-const data() gives this QByteArray a buffer
    // of its own before it is changed in place.
    return bytes.isEmpty() || cryptBytes(bytes.data(), bytes.size(), password);
}

bool ModCrypt::decryptToText(const char* data, qsizetype size, const QString& password,
                             QString& text) {
    if (!connected_)
        return false;
    QString out(size, Qt::Uninitialized);
    if (size > 0) {
        QChar* p = out.data();
        // Each clear byte exists only as the lambda's argument, written straight into the
        // preallocated text.
        rc4Each(scheduleFor(password), data, size, [&p](std::uint8_t b) { *p++ = ansiChar(b); });
    }
    text = std::move(out);
    return true;
}

namespace {
const SecretBytes kNoKey;
const KeyFileInfo kNoInfo;
constexpr char kMemoryContext[crypto_kdf_CONTEXTBYTES] = {'V', 'Q', 'X', 'm', 'e', 'm', 'o', 'r'};
// One fixed nonce means every strong text starts at offset 0 of the same key stream, which is what
// lets the cached stream serve any text up to its length.
constexpr unsigned char kMemoryNonce[crypto_stream_xchacha20_NONCEBYTES] = {};
constexpr std::size_t kCachedStream = 1024; // well beyond a password field (256 bytes)
} // namespace

void ModCrypt::setStrongStore(SecretBytes storeKey, const KeyFileInfo& info) {
    auto keys = std::make_unique<StrongKeys>();
    keys->info = info;
    keys->memoryKey = SecretBytes(crypto_stream_xchacha20_KEYBYTES);
    // The memory key is derived (subkey 1 under the fixed context) only from a store key of
    // exactly crypto_kdf_KEYBYTES; otherwise it is wiped and no stream is made.
    if (storeKey.size() == crypto_kdf_KEYBYTES && !keys->memoryKey.empty()) {
        crypto_kdf_derive_from_key(keys->memoryKey.writable(), keys->memoryKey.size(), 1,
                                   kMemoryContext, storeKey.data());
        keys->memoryKey.seal();
        keys->stream = SecretBytes(kCachedStream);
        if (!keys->stream.empty()) {
            crypto_stream_xchacha20(keys->stream.writable(), keys->stream.size(), kMemoryNonce,
                                    keys->memoryKey.data());
            // Sealing makes the cached stream read-only, as the memory key is above.
            keys->stream.seal();
        }
    } else {
        keys->memoryKey.wipe();
    }
    // The store key is moved in last, after the derivation has read it; assigning strong_ then
    // frees any earlier keys.
    keys->storeKey = std::move(storeKey);
    strong_ = std::move(keys);
}

void ModCrypt::forgetStrongStore() {
    if (strong_) {
        strong_->storeKey.wipe();
        strong_->memoryKey.wipe();
        strong_->stream.wipe();
    }
    strong_.reset();
}

const SecretBytes& ModCrypt::strongKey() const {
    return strong_ ? strong_->storeKey : kNoKey;
}

const KeyFileInfo& ModCrypt::strongInfo() const {
    return strong_ ? strong_->info : kNoInfo;
}

QByteArray strongStoreId(const ModCrypt& crypt) {
    if (!crypt.strong())
        return {};
    const auto& id = crypt.strongInfo().storeId;
    return QByteArray(reinterpret_cast<const char*>(id.data()), qsizetype(id.size()));
}

// The memory form of a text: its UTF-8 bytes XORed with a key stream of the memory key, one
// character (U+0000..U+00FF) per byte. Deterministic, as the RC4 form is, so equal passwords
// compare equal in a merge; it never reaches a file.
QString ModCrypt::strongCrypt(const QString& text, bool encrypt) const {
    // strong_ is dereferenced unchecked; CryptStr and encryptAscii test it before calling.
    if (strong_->memoryKey.empty())
        return {};
    QByteArray bytes;
    if (encrypt) {
        bytes = text.toUtf8();
    } else {
        bytes.resize(text.size());
        for (qsizetype i = 0; i < text.size(); ++i) {
            // A stored form has one character per byte, so a character above U+00FF cannot have
            // come from this key, and the empty text signals that.
            if (text[i].unicode() > 0xFF)
                return {}; // not a text this key made
            bytes[i] = char(text[i].unicode());
        }
    }
    auto* b = reinterpret_cast<unsigned char*>(bytes.data());
    // Example: a 20-byte password is XORed with cached bytes 0..19. A text over 1024 bytes calls
    // the cipher from offset 0, which reproduces the same first 1024 bytes.
    if (const SecretBytes& s = strong_->stream; std::size_t(bytes.size()) <= s.size()) {
        const unsigned char* k = s.data();
        for (qsizetype i = 0; i < bytes.size(); ++i)
            b[i] ^= k[i];
    } else {
        crypto_stream_xchacha20_xor(b, b, static_cast<unsigned long long>(bytes.size()),
                                    kMemoryNonce, strong_->memoryKey.data());
    }
    // Encryption gives one Latin-1 character per enciphered byte; decryption reads the recovered
    // bytes as UTF-8. Example: "é" is the two bytes C3 A9, so its stored form is two characters.
    const QString out = encrypt ? QString::fromLatin1(bytes) : QString::fromUtf8(bytes);
    sodium_memzero(bytes.data(), static_cast<size_t>(bytes.size()));
    return out;
}

QString ModCrypt::encryptAscii(const char* ascii, qsizetype size) {
    if (!connected_ || !strong_ || strong_->memoryKey.empty() ||
        std::size_t(size) > strong_->stream.size()) {
        // Without a context, CryptStr reports and returns an empty text; without strong keys, it
        // applies RC4 under an empty password.
        QString text = QString::fromLatin1(ascii, size);
        QString out = CryptStr(text, QString(), true); // as a strong load always called it
        wipe(text);
        return out;
    }
    // ASCII is its own UTF-8, so this is what strongCrypt makes of the text.
    QString out(size, Qt::Uninitialized);
    QChar* o = out.data();
    const unsigned char* k = strong_->stream.data();
    for (qsizetype i = 0; i < size; ++i)
        o[i] = QChar(char16_t(static_cast<unsigned char>(ascii[i]) ^ k[i]));
    return out;
}

QString ModCrypt::CryptStr(const QString& text, const QString& password, bool encrypt) {
    if (!connected_) {
        // The message goes to the sink or to standard error, and the result is a null text.
        CryptErr(QStringLiteral("Not connected to CSP"));
        return {};
    }
    if (strong_)
        return strongCrypt(text, encrypt);
    Q_UNUSED(encrypt); // RC4 is its own inverse; an empty text is left alone either way.
    QByteArray buffer = toAnsi(text);
    // The result is ignored because connected_ was checked above and cryptBytes fails only without
    // it.
    cryptBytes(buffer, password);
    QString result = fromAnsi(buffer);
    wipe(buffer);
    return result;
}

bool ModCrypt::encryptBytes(QByteArray& bytes, const QString& password) {
    // An empty password stops the call before cryptBytes, so the bytes stay as they were.
    return !password.isEmpty() && cryptBytes(bytes, password);
}

std::optional<QString> ModCrypt::encrypted(const QString& text, const QString& password) {
    // Unlike EncryptStr, neither refusal is reported through CryptErr; the caller sees only the
    // empty optional.
    if (!connected_ || password.isEmpty())
        return std::nullopt;
    return CryptStr(text, password, true);
}

QString ModCrypt::EncryptStr(const QString& text, const QString& password) {
    // Only a connected call is refused here; without a context, CryptStr reports the missing
    // context instead.
    if (password.isEmpty() && connected_) {
        CryptErr(QStringLiteral("No password: nothing is encrypted under an empty key"));
        return {};
    }
    return CryptStr(text, password, true);
}

QString ModCrypt::DecryptStr(const QString& cipher, const QString& password) {
    // Under RC4 this is the same transformation as encryption; only the strong form uses the
    // direction, and an empty password is accepted for reading.
    return CryptStr(cipher, password, false);
}

} // namespace vqx
