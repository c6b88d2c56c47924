#pragma once

#include "fs/Result.h"
#include "store/ListRows.h"

#include <QString>

#include <optional>
#include <vector>

namespace vqx {

class ModCrypt;

// Editing a folder's list without a window: rows in, rows out. The caller writes the file from
// the rows it gets back (saveFolderList), so row i stays record i.

enum class RowMove { Up, Down, Top, Bottom };

// Where the row at `pos` (from 0) of `count` rows goes, or nothing when the command does not
// apply (fewer than two rows, the first row moving up, the last moving down).
std::optional<int> moveTarget(RowMove move, int pos, int count);
// Moves the row at `pos`; the row keeps its key. Returns its new position, or nothing when the
// command does not apply (rows unchanged).
std::optional<int> moveRow(std::vector<ListRow>& rows, int pos, RowMove move, bool hideUsernames);

// One copied set as the set buffer holds it: clear title, address and username, the logon
// method, the password in its stored field form (nine digits of length, then the cipher
// text; "000000000" for none) and the four field names.
struct CopiedSet {
    QString title, url, username;
    qint16 method = kDirectEnter;
    QString passwordField;
    QString userBox, userId, passBox, passId;

    // The cipher text inside the stored field (empty when its length is below 1).
    QString passwordCipher() const;
    LinksRecord toRecord() const;
};

CopiedSet copiedSetOf(const ListRow& row);
CopiedSet copiedSetOf(const LinksRecord& record);

// Selected positions, from 0, in list order without repeats; positions outside the rows are
// left out.
std::vector<int> normalisedSelection(std::vector<int> selected, size_t rowCount);
// The selected rows in list order.
std::vector<CopiedSet> copySets(const std::vector<ListRow>& rows, const std::vector<int>& selected);
// Removes the selected rows; returns how many were removed.
int removeRows(std::vector<ListRow>& rows, const std::vector<int>& selected);
// Inserts the sets at `pos` (from 0; clamped to the end) in buffer order. Each takes the lowest
// free key number at its insertion; the password column shows the mask for every pasted row.
// Fails (rows unchanged) when a key of the list is malformed, as no free number can be had.
Status insertSets(std::vector<ListRow>& rows, int pos, const std::vector<CopiedSet>& sets,
                  bool hideUsernames);

} // namespace vqx
