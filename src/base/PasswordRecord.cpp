/*
 * Stores and checks the window password as one 1024-byte record of two length-prefixed fields
 * converted between QString and single-byte text. make encrypts the password with itself and the
 * check value with the password. opensWith decrypts the first field with a candidate and compares
 * the two. readFile treats a short file as no record, and writeFile hands the bytes to
 * writeFileAtomic.
 */
#include "base/PasswordRecord.h"

#include "base/Module1.h"
#include "crypto/Ansi.h"
#include "crypto/ModCrypt.h"
#include "fs/FileIo.h"

#include <QFile>

namespace vqx {

PasswordRecord PasswordRecord::fromBytes(const QByteArray& record) {
    PasswordRecord r;
    // A short record gives empty ciphers instead of reading past its end.
    if (record.size() < kSize)
        return r;
    r.checkCipher = fromAnsi(ReadPrefixedField(record.constData(), kFieldWidth).value);
    r.valueCipher =
        fromAnsi(ReadPrefixedField(record.constData() + kFieldWidth, kFieldWidth).value);
    return r;
}

QByteArray PasswordRecord::toBytes() const {
    QByteArray out(kSize, ' ');
    WritePrefixedField(out.data(), kFieldWidth, toAnsi(checkCipher));
    WritePrefixedField(out.data() + kFieldWidth, kFieldWidth, toAnsi(valueCipher));
    return out;
}

PasswordRecord PasswordRecord::make(ModCrypt& crypt, const QString& password,
                                    const QString& check) {
    PasswordRecord r;
    // The first field is the password encrypted with itself, which is what opensWith tests.
    r.checkCipher = crypt.EncryptStr(password, password);
    r.valueCipher = crypt.EncryptStr(check, password);
    return r;
}

bool PasswordRecord::opensWith(ModCrypt& crypt, const QString& candidate) const {
    QString first = crypt.DecryptStr(checkCipher, candidate);
    const bool right = first == candidate;
    // The result is saved in `right` before the decrypted text is wiped.
    wipe(first);
    return right;
}

Result<std::optional<PasswordRecord>> PasswordRecord::readFile(const QString& path) {
    auto read = readWholeFile(path, Links::Refuse, kSize);
    if (!read)
        return Result<std::optional<PasswordRecord>>::failure(read.error());
    const QByteArray& bytes = *read;
    // A file shorter than 1024 bytes, including an empty one, means no password is set; a read
    // error is passed on as a failure.
    if (bytes.size() < kSize)
        return std::optional<PasswordRecord>{};
    return std::optional<PasswordRecord>{fromBytes(bytes)};
}

Status PasswordRecord::writeFile(const QString& path) const {
    return writeFileAtomic(path, toBytes());
}

} // namespace vqx
