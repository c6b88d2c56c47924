#include "store/LinksRecord.h"

#include "base/Module1.h"
#include "crypto/Ansi.h"
#include "crypto/ModCrypt.h"
#include "store/ListRows.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace vqx {
namespace {

using namespace links_layout;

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
    QString text;
    if (!crypt.decryptToText(record + at + 9, len, password, text)) {
        ok = false;
        text = fromAnsi(record + at + 9, len); // as stored: without a context nothing changes
    }
    return text;
}

bool writeEncrypted(char* field, int width, const QString& text, ModCrypt& crypt,
                    const QString& password) {
    // The cipher keeps the length, so cutting before encrypting gives the stored text.
    QByteArray bytes = toAnsi(text.left(width - 9));
    if (!crypt.encryptBytes(bytes, password))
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

// A plain field name without the blanks that pad it or lead it, as the list shows it (only
// byte 0x20 reads as a blank, so trimming the bytes trims the text). A name equal to `same`
// shares its text: sets captured on the same or similar pages repeat their field names.
QString trimmedNameField(const char* field, const QString* same) {
    // Names are short and the padding long: pass over it eight blanks at a time.
    static constexpr char kBlanks[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    int from = 0, to = kNameWidth;
    while (to >= 8 && std::memcmp(field + to - 8, kBlanks, 8) == 0)
        to -= 8;
    while (to > 0 && field[to - 1] == ' ')
        --to;
    while (from < to && field[from] == ' ')
        ++from;
    if (same && same->size() == to - from) {
        const QChar* c = same->constData();
        int i = from;
        while (i < to && *c == ansiChar(static_cast<unsigned char>(field[i]))) {
            ++i;
            ++c;
        }
        if (i == to)
            return *same;
    }
    return fromAnsi(field + from, to - from);
}

// The stored logon method; an unknown one reads as Direct-Enter and is listed as damage.
qint16 methodField(const char* record, QStringList& damage) {
    const qint16 method = qFromLittleEndian<qint16>(record + kMethodAt);
    if (method >= kAutoEnter && method <= kManualEnter)
        return method;
    damage << QStringLiteral("the logon method %1 is unknown (read as Direct-Enter)").arg(method);
    return kDirectEnter;
}

} // namespace

bool LinksRecord::incompletelyCaptured() const {
    return (TrimBlanks(userBox).isEmpty() && TrimBlanks(userId).isEmpty()) ||
           (TrimBlanks(passBox).isEmpty() && TrimBlanks(passId).isEmpty());
}

QStringList linksRecordDamage(const char* record) {
    static const char* const kNames[] = {"title", "URL", "username", "password"};
    QStringList damage;
    for (int f = 0; f < 4; ++f)
        fieldLength(record, kCipherFields[f].at, kCipherFields[f].width, kNames[f], damage);
    methodField(record, damage);
    return damage;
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

    r.method = methodField(record, r.damage);

    r.passwordCipher =
        fromAnsi(record + kPasswordAt + 9,
                 fieldLength(record, kPasswordAt, kPasswordWidth, "password", r.damage));

    r.userBox = nameField(record + kUserBoxAt);
    r.userId = nameField(record + kUserIdAt);
    r.passBox = nameField(record + kPassBoxAt);
    r.passId = nameField(record + kPassIdAt);
    return r;
}

void decodeListRow(const char* record, ModCrypt& crypt, const QString& password,
                   QStringView keyNumber, bool hideUsernames, ListRow& row, QStringList& damage,
                   const ListRow* previous) {
    bool ok = true;
    row.text = decryptField(record, kTitleAt, kTitleWidth, "title", damage, crypt, password, ok);
    row.sub[3] = decryptField(record, kUrlAt, kUrlWidth, "URL", damage, crypt, password, ok);
    row.tag = decryptField(record, kUserAt, kUserWidth, "username", damage, crypt, password, ok);
    if (!ok)
        damage << QStringLiteral("the cipher service was not ready");
    const qint16 method = methodField(record, damage);

    // The password's cipher text goes straight into the key "K<number>P<cipher>".
    const qsizetype cipherLen =
        fieldLength(record, kPasswordAt, kPasswordWidth, "password", damage);
    QString key(2 + keyNumber.size() + cipherLen, Qt::Uninitialized);
    QChar* k = key.data();
    *k++ = QLatin1Char('K');
    k = std::copy(keyNumber.begin(), keyNumber.end(), k);
    *k++ = QLatin1Char('P');
    fromAnsiInto(k, record + kPasswordAt + 9, cipherLen);
    row.key = std::move(key);

    row.sub[1] = hideUsernames ? kMask : row.tag;
    row.sub[2] = cipherLen == 0 ? QString() : kMask;
    row.sub[4] = trimmedNameField(record + kUserBoxAt, previous ? &previous->sub[4] : nullptr);
    row.sub[5] = trimmedNameField(record + kUserIdAt, previous ? &previous->sub[5] : nullptr);
    row.sub[6] = trimmedNameField(record + kPassBoxAt, previous ? &previous->sub[6] : nullptr);
    row.sub[7] = trimmedNameField(record + kPassIdAt, previous ? &previous->sub[7] : nullptr);
    // Auto-Enter needs both captured fields (see LinksRecord::incompletelyCaptured).
    const bool incomplete = (row.sub[4].isEmpty() && row.sub[5].isEmpty()) ||
                            (row.sub[6].isEmpty() && row.sub[7].isEmpty());
    row.icon = method == kAutoEnter && incomplete ? qint16(kDirectEnter) : method;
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
