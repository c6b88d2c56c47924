#include "store/LinksRecord.h"

#include "app/Module1.h"
#include "crypto/Ansi.h"
#include "crypto/ModCrypt.h"

#include <QtEndian>

#include <cstring>

namespace vqx {
namespace {

// Field offsets and widths of a record.
constexpr int kTitleAt = 0, kTitleWidth = 512;
constexpr int kUrlAt = 512, kUrlWidth = 2048;
constexpr int kUserAt = 2560, kUserWidth = 510;
constexpr int kMethodAt = 3070;
constexpr int kPasswordAt = 3072, kPasswordWidth = 256;
constexpr int kNameWidth = 64;
constexpr int kUserBoxAt = 3328, kUserIdAt = 3392, kPassBoxAt = 3456, kPassIdAt = 3520;

// Why a length prefix could not be read as laid out; empty when it is sound.
QString prefixFault(const char* field, int width) {
    const QByteArray prefix(field, 9);
    if (prefix == QByteArray(9, ' '))
        return {}; // never written: an empty value
    for (const char ch : prefix)
        if (ch < '0' || ch > '9')
            return QStringLiteral("is not a number");
    const qint64 len = LeadingNumber(prefix);
    if (len > width - 9)
        return QStringLiteral("is %1, larger than its field of %2").arg(len).arg(width - 9);
    return {};
}

// The extent of a length-prefixed field's value; a damaged prefix adds a line to `damage`.
qsizetype fieldLength(const char* record, int at, int width, const char* what,
                      QStringList& damage) {
    const PrefixedSpan span = ReadPrefixedSpan(record + at, width);
    if (span.damaged) {
        QString why = prefixFault(record + at, width);
        if (why.isEmpty())
            why = QStringLiteral("is not a length that fits");
        damage << QStringLiteral("the %1's length prefix %2").arg(QLatin1String(what), why);
    }
    return span.length;
}

// Deciphers a field's value in a buffer on the stack (fields are at most 2039 characters).
QString decryptField(const char* record, int at, int width, const char* what, QStringList& damage,
                     ModCrypt& crypt, const QString& password, bool& ok) {
    const qsizetype len = fieldLength(record, at, width, what, damage);
    char buffer[kUrlWidth];
    std::memcpy(buffer, record + at + 9, len);
    if (!crypt.cryptBytes(buffer, len, password))
        ok = false;
    QString text = fromAnsi(buffer, len);
    std::memset(buffer, 0, len);
    return text;
}

bool writeEncrypted(char* field, int width, const QString& text, ModCrypt& crypt,
                    const QString& password) {
    // The cipher keeps the length, so cutting before encrypting gives the stored text.
    QByteArray bytes = toAnsi(text.left(width - 9));
    if (!crypt.cryptBytes(bytes, password))
        return false;
    WritePrefixedField(field, width, bytes);
    return true;
}

// A plain field name without the blanks that pad it to its width.
QString nameField(const char* field) {
    int len = kNameWidth;
    while (len > 0 && field[len - 1] == ' ')
        --len;
    return fromAnsi(field, len);
}

} // namespace

bool LinksRecord::incompletelyCaptured() const {
    return (TrimBlanks(userBox).isEmpty() && TrimBlanks(userId).isEmpty()) ||
           (TrimBlanks(passBox).isEmpty() && TrimBlanks(passId).isEmpty());
}

LinksRecord decodeLinksRecord(const char* record, ModCrypt& crypt, const QString& password) {
    LinksRecord r;
    bool ok = true;
    r.title = decryptField(record, kTitleAt, kTitleWidth, "title", r.damage, crypt, password, ok);
    r.url = decryptField(record, kUrlAt, kUrlWidth, "URL", r.damage, crypt, password, ok);
    r.username =
        decryptField(record, kUserAt, kUserWidth, "username", r.damage, crypt, password, ok);
    if (!ok)
        r.damage << QStringLiteral("the cipher service was not ready");

    const qint16 method = qFromLittleEndian<qint16>(record + kMethodAt);
    if (method >= kAutoEnter && method <= kManualEnter) {
        r.method = method;
    } else {
        r.method = kDirectEnter;
        r.damage
            << QStringLiteral("the logon method %1 is unknown (read as Direct-Enter)").arg(method);
    }

    r.passwordCipher =
        fromAnsi(record + kPasswordAt + 9,
                 fieldLength(record, kPasswordAt, kPasswordWidth, "password", r.damage));

    r.userBox = nameField(record + kUserBoxAt);
    r.userId = nameField(record + kUserIdAt);
    r.passBox = nameField(record + kPassBoxAt);
    r.passId = nameField(record + kPassIdAt);
    return r;
}

bool encodeLinksRecordInto(char* out, const LinksRecord& r, ModCrypt& crypt,
                           const QString& password) {
    if (!writeEncrypted(out + kTitleAt, kTitleWidth, r.title, crypt, password) ||
        !writeEncrypted(out + kUrlAt, kUrlWidth, r.url, crypt, password) ||
        !writeEncrypted(out + kUserAt, kUserWidth, r.username, crypt, password))
        return false;
    qToLittleEndian<qint16>(r.method, out + kMethodAt);
    WritePrefixedField(out + kPasswordAt, kPasswordWidth, toAnsi(r.passwordCipher));
    WritePlainField(out + kUserBoxAt, kNameWidth, toAnsi(r.userBox));
    WritePlainField(out + kUserIdAt, kNameWidth, toAnsi(r.userId));
    WritePlainField(out + kPassBoxAt, kNameWidth, toAnsi(r.passBox));
    WritePlainField(out + kPassIdAt, kNameWidth, toAnsi(r.passId));
    return true;
}

QByteArray encodeLinksRecord(const LinksRecord& r, ModCrypt& crypt, const QString& password) {
    QByteArray out(LinksRecord::kSize, ' ');
    if (!encodeLinksRecordInto(out.data(), r, crypt, password))
        return {};
    return out;
}

bool encodeTitleField(char* field, const QString& title, ModCrypt& crypt, const QString& password) {
    return writeEncrypted(field, kTitleWidth, title, crypt, password);
}

QString trimmedFieldName(const QString& name) {
    return TrimBlanks(name);
}

} // namespace vqx
