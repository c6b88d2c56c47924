#pragma once

#include "app/Result.h"
#include "store/ListRows.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace vqx {

class ModCrypt;

// The links file of a folder directory.
QString linksFilePath(const QString& folderDir);

struct LoadResult {
    std::vector<ListRow> rows; // rows read so far (all of them when nothing went wrong)
    QStringList skipped;       // one line per damaged record or trailing part that was not loaded
    bool readError = false;    // opening or reading failed part-way
    bool damaged() const { return !skipped.isEmpty(); }
};

// Loads a folder's list: no file gives no rows and creates nothing; a zero-length file is
// deleted. Rows are keyed 1..n in record order.
LoadResult loadFolderList(const QString& folderDir, ModCrypt& crypt, const QString& password,
                          bool hideUsernames);

// Writes the folder's file to hold exactly these rows, in order; an empty list removes the
// file. The old file is replaced in one step only when the new one is complete.
Status saveFolderList(const QString& folderDir, const std::vector<ListRow>& rows,
                      ModCrypt& crypt, const QString& password);

// Rewrites record `recordNo` (from 1) in place.
Status writeRecordAt(const QString& folderDir, int recordNo, const LinksRecord& record,
                     ModCrypt& crypt, const QString& password);
// Rewrites only the title of record `recordNo` in place.
Status writeTitleAt(const QString& folderDir, int recordNo, const QString& title,
                    ModCrypt& crypt, const QString& password);
// Appends one record at the end of the folder's file (created if missing).
Status appendRecord(const QString& folderDir, const LinksRecord& record, ModCrypt& crypt,
                    const QString& password);

} // namespace vqx
