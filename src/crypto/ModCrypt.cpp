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
    cachedSchedule_.reset();
}

void ModCrypt::CryptErr(const QString& message) {
    if (sink_)
        sink_(message);
    else
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

const Rc4Schedule& ModCrypt::scheduleFor(const QString& password) {
    if (!cachedSchedule_ || cachedPassword_ != password) {
        QByteArray bytes = toAnsi(password);
        CipherKey key = deriveKey(bytes);
        cachedSchedule_.emplace(key);
        key.fill(0);
        wipe(bytes);
        wipe(cachedPassword_);
        // A copy of its own: CryptDone wipes it, and the caller's password (the window
        // password) lives on.
        cachedPassword_ = secretCopy(password);
    }
    return *cachedSchedule_;
}

bool ModCrypt::cryptBytes(char* data, qsizetype size, const QString& password) {
    if (!connected_)
        return false;
    if (size > 0)
        rc4(scheduleFor(password), data, size);
    return true;
}

bool ModCrypt::cryptBytes(QByteArray& bytes, const QString& password) {
    if (!connected_)
        return false;
    return bytes.isEmpty() || cryptBytes(bytes.data(), bytes.size(), password);
}

bool ModCrypt::decryptToText(const char* data, qsizetype size, const QString& password,
                             QString& text) {
    if (!connected_)
        return false;
    QString out(size, Qt::Uninitialized);
    if (size > 0) {
        QChar* p = out.data();
        rc4Each(scheduleFor(password), data, size, [&p](std::uint8_t b) { *p++ = ansiChar(b); });
    }
    text = std::move(out);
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

bool ModCrypt::encryptBytes(QByteArray& bytes, const QString& password) {
    return !password.isEmpty() && cryptBytes(bytes, password);
}

std::optional<QString> ModCrypt::encrypted(const QString& text, const QString& password) {
    if (!connected_ || password.isEmpty())
        return std::nullopt;
    return CryptStr(text, password, true);
}

QString ModCrypt::EncryptStr(const QString& text, const QString& password) {
    if (password.isEmpty() && connected_) {
        CryptErr(QStringLiteral("No password: nothing is encrypted under an empty key"));
        return {};
    }
    return CryptStr(text, password, true);
}

QString ModCrypt::DecryptStr(const QString& cipher, const QString& password) {
    return CryptStr(cipher, password, false);
}

} // namespace vqx
