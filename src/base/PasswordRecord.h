#pragma once

#include "fs/Result.h"

#include <QByteArray>
#include <QString>

namespace vqx {

// The check value stored, encrypted, in the password file's second field.
inline const QString kDefaultCheckValue = QStringLiteral("123456789");

class ModCrypt;

// The password file "VelFil.ini": one 1024-byte record of two 512-byte length-prefixed fields,
// the window password encrypted with itself and the check value encrypted with the password.
struct PasswordRecord {
    static constexpr int kSize = 1024;
    static constexpr int kFieldWidth = 512;

    QString checkCipher; // first field's cipher text
    QString valueCipher; // second field's cipher text

    static PasswordRecord fromBytes(const QByteArray& record);
    QByteArray toBytes() const;

    // The record for a password and check value (the caller holds the cipher context).
    static PasswordRecord make(ModCrypt& crypt, const QString& password, const QString& check);

    // True when the first field, decrypted with the candidate, gives the candidate (exact and
    // case-sensitive): how a typed window password is told right (the caller holds the context).
    bool opensWith(ModCrypt& crypt, const QString& candidate) const;

    // The file's record, or nothing when the file is shorter than a whole record (no password).
    static Result<std::optional<PasswordRecord>> readFile(const QString& path);
    Status writeFile(const QString& path) const;
};

} // namespace vqx
