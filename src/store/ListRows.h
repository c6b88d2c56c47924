#pragma once

#include "store/LinksRecord.h"

#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace vqx {

// The mask shown for hidden usernames and for passwords.
inline const QString kMask = QStringLiteral("ooooooo");

// One row of the list of a folder's sets: row i is record i of the folder's links file.
struct ListRow {
    QString text;               // the page title
    std::array<QString, 8> sub; // sub-items 1..7 (index 0 unused): username or mask, password
                                // mask, URL, user box, user id, pass box, pass id
    QString tag;                // the username in clear
    qint16 icon = kDirectEnter; // logon method
    QString key;                // "K" + key number + "P" + password cipher text

    // The password cipher text after the first "P"; nothing when the key is malformed
    // (its first "P" stands before position 3).
    std::optional<QString> passwordCipher() const;
    // The key number text between "K" and the first "P"; nothing when malformed.
    std::optional<QString> keyNumber() const;

    // The record this row stands for (field names from sub-items 4..7, method from the icon).
    LinksRecord toRecord() const;
};

// Builds a row from a record as loading does (icon rule, masks, trimmed field names).
ListRow rowFromRecord(const LinksRecord& r, const QString& keyNumber, bool hideUsernames);
ListRow rowFromRecord(LinksRecord&& r, const QString& keyNumber, bool hideUsernames);

// Lowest positive key number that no row uses, as decimal text; "" when a key is malformed.
QString GetLowLV2KeyNum(const std::vector<ListRow>& rows);

// Hands out the lowest unused key numbers for a whole load in O(n log n): take() gives what
// GetLowLV2KeyNum would give for the rows so far plus the numbers taken ("" when a key of the
// starting rows is malformed).
class KeyNumberPool {
public:
    explicit KeyNumberPool(const std::vector<ListRow>& rows = {});
    QString take(); // lowest unused number, now used
    void release(const QString& number);

private:
    std::vector<qint64> used_; // sorted, distinct
    qint64 next_ = 1;          // every number below it is in use
    bool malformed_ = false;
};

} // namespace vqx
