#pragma once

#include "fs/Result.h"
#include "store/ListRows.h"

#include <QString>

#include <array>
#include <vector>

namespace vqx {

class ModCrypt;

// Adding a set typed by hand and putting one in place of a listed set. The folder's links file
// is written first, whole and atomically (the other records are carried over byte for byte; in
// the strong form they are read and sealed anew); the list changes only when that write
// succeeded, so row i stays record i.

// An Auto-Enter set whose field names are incomplete (user box and user id both empty, or pass
// box and pass id both empty) is stored as Direct-Enter; other methods are kept.
qint16 settledMethod(qint16 method, const std::array<QString, 4>& fieldNames);

// The list after a successful write and the position (from 0) of the new row.
struct SetWritten {
    std::vector<ListRow> rows;
    int position = -1;
};

// Writes `record` after the last record of the folder's file (creating it when missing) and
// returns the rows with the new row appended under the lowest free key number. Refuses, writing
// nothing, when the file does not hold exactly the rows' records (another folder's list, a
// file changed behind the list, a part that is not a whole record) or a key is malformed.
Result<SetWritten> addSetToFolder(const QString& folderDir, const std::vector<ListRow>& rows,
                                  const LinksRecord& record, ModCrypt& crypt,
                                  const QString& password, bool hideUsernames);

// Overwrites record `position` + 1 of the folder's file with `record` and returns the rows with
// row `position` replaced: the old row's key number is freed first, so the new row takes the
// lowest free number. The same refusals as adding, and a position outside the rows.
Result<SetWritten> replaceSetInFolder(const QString& folderDir, const std::vector<ListRow>& rows,
                                      int position, const LinksRecord& record, ModCrypt& crypt,
                                      const QString& password, bool hideUsernames);

} // namespace vqx
