#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace vqx {

class ModCrypt;
struct ListRow;

enum LogonMethod : qint16 { kAutoEnter = 1, kDirectEnter = 2, kManualEnter = 3 };

// Field offsets and widths of a record of the links file (laid out below).
namespace links_layout {
inline constexpr int kTitleAt = 0, kTitleWidth = 512;
inline constexpr int kUrlAt = 512, kUrlWidth = 2048;
inline constexpr int kUserAt = 2560, kUserWidth = 510;
inline constexpr int kMethodAt = 3070;
inline constexpr int kPasswordAt = 3072, kPasswordWidth = 256;
inline constexpr int kNameWidth = 64;
inline constexpr int kUserBoxAt = 3328, kUserIdAt = 3392, kPassBoxAt = 3456, kPassIdAt = 3520;
} // namespace links_layout

// One logon set as the links file "VelURL.dab" stores it: records of 3584 bytes, no header.
//   0 title (512), 512 URL (2048), 2560 username (510): length-prefixed, encrypted
//   3070 logon method: signed 16-bit little-endian
//   3072 password (256): length-prefixed cipher text, kept encrypted
//   3328 user box, 3392 user id, 3456 pass box, 3520 pass id: 64 bytes each, plain
// Text is Windows-1252, blank-padded.
struct LinksRecord {
    static constexpr int kSize = 3584;
    static constexpr int kTitleWidth = 512; // the title field starts the record

    QString title;    // clear
    QString url;      // clear
    QString username; // clear
    qint16 method = kDirectEnter;
    QString passwordCipher; // cipher text as stored, without its prefix; empty: no password
    QString userBox, userId, passBox, passId; // plain field names (read without the padding
                                              // blanks after them; leading blanks kept)

    // Set when a field of the record could not be read as laid out (bad length prefix,
    // unknown logon method); the readable parts are still filled in.
    QStringList damage;

    bool incompletelyCaptured() const; // user box and id both empty, or pass box and id
};

// The encrypted, length-prefixed fields of a record: title, URL, username, password.
struct CipherFieldSpan {
    int at;
    int width;
};
inline constexpr CipherFieldSpan kCipherFields[] = {
    {0, 512}, {512, 2048}, {2560, 510}, {3072, 256}};

// Decodes one record of kSize bytes; title, URL and username are decrypted with the password.
// The caller holds the cipher context. Never reads outside the record; what could not be read
// as laid out is listed in `damage` (an unknown logon method reads as Direct-Enter).
LinksRecord decodeLinksRecord(const char* record, ModCrypt& crypt, const QString& password);
// Decodes one record straight into a fresh row of the list, as rowFromRecord(decodeLinksRecord(
// record, crypt, password), keyNumber, hideUsernames) gives, without a record in between (the
// load of a folder runs this for every record). What could not be read as laid out is
// appended to `damage`, as decodeLinksRecord lists it. Field names equal to those of
// `previous` (the row before, say) share their texts.
void decodeListRow(const char* record, ModCrypt& crypt, const QString& password,
                   QStringView keyNumber, bool hideUsernames, ListRow& row, QStringList& damage,
                   const ListRow* previous = nullptr);
// Encodes one record; title, URL and username are encrypted with the password (values cut to
// what fits). Empty when no cipher context is held, so clear text never reaches a file.
QByteArray encodeLinksRecord(const LinksRecord& r, ModCrypt& crypt, const QString& password);
// The same into kSize bytes at `out`; false (out undefined) when no cipher context is held.
bool encodeLinksRecordInto(char* out, const LinksRecord& r, ModCrypt& crypt,
                           const QString& password);
// Only the title field (kTitleWidth bytes at `field`), for rewriting a title in place.
bool encodeTitleField(char* field, const QString& title, ModCrypt& crypt, const QString& password);

// What of one record (kSize bytes) cannot be read as laid out, without deciphering it: the
// length prefixes of its four encrypted fields and its logon method. Empty when it is sound.
QStringList linksRecordDamage(const char* record);

// A field name without its padding blanks (only blanks, as the file pads with them).
QString trimmedFieldName(const QString& name);

} // namespace vqx
