#pragma once

#include "crypto/Rc4.h"
#include "crypto/StrongKey.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vqx {

// The cipher service. Callers bracket their work with CryptInit and CryptDone; every text is
// converted to Windows-1252 bytes, transformed with RC4 under the password's key, and converted
// back, so cipher text has one character per byte and the length of the plain text.
class ModCrypt {
public:
    using ErrorSink = std::function<void(const QString&)>;

    // The sink shows CryptErr's text; without one it goes to standard error.
    explicit ModCrypt(ErrorSink sink = {});
    ~ModCrypt();
    ModCrypt(const ModCrypt&) = delete;
    ModCrypt& operator=(const ModCrypt&) = delete;

    void setErrorSink(ErrorSink sink) { sink_ = std::move(sink); }

    bool CryptInit();
    void CryptDone();
    bool connected() const { return connected_; }

    // An empty password is no key: EncryptStr then reports it and gives an empty text, so
    // writers use `encrypted`, which says so in its result.
    QString EncryptStr(const QString& text, const QString& password);
    QString DecryptStr(const QString& cipher, const QString& password);
    QString CryptStr(const QString& text, const QString& password, bool encrypt);
    void CryptErr(const QString& message);

    // The cipher text of `text`, or nothing when no context is held or the password is empty
    // (a window that is locked has none: nothing may be written under an empty key).
    std::optional<QString> encrypted(const QString& text, const QString& password);

    // The same transformation on bytes already in the code page, in place (hot paths).
    // Returns false, leaving the bytes alone, when no context is held.
    bool cryptBytes(QByteArray& bytes, const QString& password);
    bool cryptBytes(char* data, qsizetype size, const QString& password);
    // Encryption for a write: as cryptBytes, but also refuses (false, bytes unchanged) an empty
    // password. Reading with one stays possible, so a store kept under it can be re-keyed.
    bool encryptBytes(QByteArray& bytes, const QString& password);
    // Deciphers `size` code-page bytes straight into `text` (no copy of the clear bytes is
    // made). Returns false, leaving `text` alone, when no context is held.
    bool decryptToText(const char* data, qsizetype size, const QString& password, QString& text);

    // A store in the strong form: while its store key is held, the password texts that rows
    // and records carry in memory (EncryptStr, DecryptStr, encrypted) are enciphered under a
    // key derived from the store key instead of RC4, so any text (UTF-8) fits; files are
    // written in the strong form by the folder-file functions. The byte-level RC4 calls above
    // stay RC4 (they read and write compatible records).
    void setStrongStore(SecretBytes storeKey, const KeyFileInfo& info);
    // Wipes the store key and the memory key (the window locks or closes).
    void forgetStrongStore();
    // Hands this cipher's strong store keys to `other` and takes `other`'s (either may hold
    // none): a store key changes hands without a copy.
    void swapStrongStore(ModCrypt& other) { strong_.swap(other.strong_); }
    bool strong() const { return strong_ != nullptr; }
    // The memory form of a password read as ASCII bytes from a strong record: the same text as
    // EncryptStr of those bytes, made straight from them (no clear copy as a text).
    QString encryptAscii(const char* ascii, qsizetype size);
    const SecretBytes& strongKey() const; // empty when not strong
    const KeyFileInfo& strongInfo() const;

private:
    struct StrongKeys {
        SecretBytes storeKey;
        KeyFileInfo info;
        SecretBytes memoryKey; // for the password texts held in memory
        SecretBytes stream;    // the memory key's first key stream bytes (every text starts
                               // at 0), so that a short text costs no cipher call
    };
    QString strongCrypt(const QString& text, bool encrypt) const;

    const Rc4Schedule& scheduleFor(const QString& password);

    ErrorSink sink_;
    bool connected_ = false;
    // The last password's key schedule, kept while the context is held so a whole file is not
    // hashed and scheduled once per field; wiped by CryptDone.
    QString cachedPassword_;
    std::optional<Rc4Schedule> cachedSchedule_;
    std::unique_ptr<StrongKeys> strong_;
};

// The id of the strong store whose key `crypt` holds; empty for a compatible store.
QByteArray strongStoreId(const ModCrypt& crypt);

// Holds a context for one scope (CryptInit ... CryptDone, also on early exits).
class CryptSession {
public:
    explicit CryptSession(ModCrypt& crypt) : crypt_(crypt), ok_(crypt.CryptInit()) {}
    ~CryptSession() { crypt_.CryptDone(); }
    CryptSession(const CryptSession&) = delete;
    CryptSession& operator=(const CryptSession&) = delete;
    bool ok() const { return ok_; }

private:
    ModCrypt& crypt_;
    bool ok_;
};

} // namespace vqx
