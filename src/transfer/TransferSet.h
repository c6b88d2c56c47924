#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace vqx::transfer {

// One logon set on its way into or out of the store, in clear.
struct TransferSet {
    QStringList folder; // path below the import folder (or the data root); empty: that folder
    QString title, url, username, password;
    qint16 method = 2; // Direct-Enter: imported sets carry no captured field names
    QString userBox, userId, passBox, passId;
    int line = 0; // where it came from, for messages (CSV line or JSON set number)
};

// What a file holds: sets in order, plus folders that must exist even when empty (JSON).
struct TransferData {
    std::vector<TransferSet> sets;
    std::vector<QStringList> folders;
    QStringList warnings; // data the store cannot keep (notes, TOTP, other item types)
    // The sets go into a store in the strong form: texts are UTF-8 and any character fits,
    // the widths counting bytes (setProblem's `utf8`).
    bool utf8 = false;
};

// Counts values of an import that have no place in a links record, for one warning per kind.
struct DroppedValues {
    int notes = 0, totp = 0, fields = 0, extraUris = 0, otherTypes = 0;
    QStringList warnings(const QString& fileName) const;
};

// The widest values a links record holds (one character per byte, Windows-1252).
constexpr int kMaxTitle = 503;
constexpr int kMaxUrl = 2039;
constexpr int kMaxUsername = 501;
constexpr int kMaxPassword = 247;
constexpr int kMaxFieldName = 64;

// Why a set cannot be stored as it is ("" when it can): a value longer than its field, a
// character outside Windows-1252, a logon method other than 1, 2 or 3, an address that is not
// a web address (http, https or a local file; see openableUrl). With `utf8` (a strong store)
// any character fits and the widths count UTF-8 bytes.
QString setProblem(const TransferSet& s, bool utf8 = false);

// A folder name taken from a file or the command line: the store's rule for folder names
// (vqx::folderNameProblem: one plain name that fits the file system) and no control characters.
bool isSafeFolderName(const QString& name);
// Why such a name is refused ("" when it is not).
QString folderNameProblem(const QString& name);
// Splits "A/B" into its names; "" is the base folder itself. Empty names ("A//B", "/A") and
// unsafe names are refused with a message.
bool splitFolderPath(const QString& path, QStringList& names, QString& error);

// A text as messages show it: control characters escaped, so a name from a file cannot steer
// the terminal.
QString shown(const QString& text);

// Overwrites every password (best effort) and empties the list.
void wipeSets(std::vector<TransferSet>& sets);

// The method's name as the program shows it.
QString methodName(qint16 method);

} // namespace vqx::transfer
