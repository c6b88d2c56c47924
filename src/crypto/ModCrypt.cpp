#include "crypto/ModCrypt.h"

#include "crypto/Ansi.h"

#include <cstdio>

namespace vqx {

ModCrypt::ModCrypt(ErrorSink sink) : sink_(std::move(sink)) {}

ModCrypt::~ModCrypt() {
    CryptDone();
}

bool ModCrypt::CryptInit() {
    // No key container is needed here, so acquiring the context cannot fail.
    connected_ = true;
    return true;
}

void ModCrypt::CryptDone() {
    connected_ = false;
    wipe(cachedPassword_);
    cachedKey_.fill(0);
    haveKey_ = false;
}

void ModCrypt::CryptErr(const QString& message) {
    if (sink_)
        sink_(message);
    else
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

const CipherKey& ModCrypt::keyFor(const QString& password) {
    if (!haveKey_ || cachedPassword_ != password) {
        QByteArray bytes = toAnsi(password);
        cachedKey_ = deriveKey(bytes);
        wipe(bytes);
        wipe(cachedPassword_);
        cachedPassword_ = password;
        haveKey_ = true;
    }
    return cachedKey_;
}

bool ModCrypt::cryptBytes(QByteArray& bytes, const QString& password) {
    if (!connected_)
        return false;
    if (!bytes.isEmpty())
        rc4(keyFor(password), bytes.data(), bytes.size());
    return true;
}

QString ModCrypt::CryptStr(const QString& text, const QString& password, bool encrypt) {
    if (!connected_) {
        CryptErr(QStringLiteral("Not connected to CSP"));
        return {};
    }
    Q_UNUSED(encrypt); // RC4 is its own inverse; an empty text is left alone either way.
    QByteArray buffer = toAnsi(text);
    cryptBytes(buffer, password);
    QString result = fromAnsi(buffer);
    wipe(buffer);
    return result;
}

QString ModCrypt::EncryptStr(const QString& text, const QString& password) {
    return CryptStr(text, password, true);
}

QString ModCrypt::DecryptStr(const QString& cipher, const QString& password) {
    return CryptStr(cipher, password, false);
}

} // namespace vqx
