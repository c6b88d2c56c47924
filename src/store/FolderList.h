#pragma once

#include "fs/Paths.h"
#include "fs/Result.h"
#include "store/ListRows.h"
#include "store/StrongLinks.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QIODevice;

namespace vqx {

class ModCrypt;

// The strong store's key file (kKeyFileName) in the data root.
QString keyFilePath(const QString& dataRoot);

// The links file of a folder directory.
QString linksFilePath(const QString& folderDir);

struct LoadResult {
    std::vector<ListRow> rows; // rows read so far (all of them when nothing went wrong)
    // One line per fault that kept part of the file from loading as stored, e.g. "record 3:
    // the title's length prefix is not a number" or a trailing part that is not a whole record.
    // Row i is still record i: a damaged record loads with what could be read.
    QStringList skipped;
    bool readError = false; // opening or reading failed; `rows` holds what was read before
    QString error;          // what failed when readError is set
    // Saving this list would rewrite the damaged parts as loaded (and drop a trailing part):
    // the caller must tell the user and get consent before the next save of this folder.
    bool damaged() const { return !skipped.isEmpty(); }
};

// Loads a folder's list: no file gives no rows and creates nothing; a zero-length file is
// deleted. Rows are keyed 1..n in record order.
LoadResult loadFolderList(const QString& folderDir, ModCrypt& crypt, const QString& password,
                          bool hideUsernames);

// Writes the folder's file to hold exactly these rows, in order; an empty list removes the
// file. The old file is replaced in one step only when the new one is complete; on any failure
// (a malformed row key included) the old file stays as it was.
Status saveFolderList(const QString& folderDir, const std::vector<ListRow>& rows, ModCrypt& crypt,
                      const QString& password);

// Writes the records of these rows to a device (for a file that changes together with others);
// fails before writing anything when a row key is malformed.
Status writeRows(QIODevice& file, const std::vector<ListRow>& rows, ModCrypt& crypt,
                 const QString& password);

// Every write of a folder's file first completes a change of the store that was decided but not
// finished (its journal in the set's base directory, the parent of the data root): a folder
// written meanwhile would be replaced when the change completes. Refused with the reason while
// that cannot be done. Folders outside a data root have no such journal.
Status settleBeforeWrite(const QString& folderDir);
// What a write answers when an earlier change could not be settled (`settled` failed): it is
// refused as busy, naming why; nothing when `settled` succeeded.
Status unfinishedRefusal(const Status& settled);

// Rewrites record `recordNo` (from 1) in place; fails when the file has no such record.
Status writeRecordAt(const QString& folderDir, int recordNo, const LinksRecord& record,
                     ModCrypt& crypt, const QString& password);
// Rewrites only the title of record `recordNo` in place.
Status writeTitleAt(const QString& folderDir, int recordNo, const QString& title, ModCrypt& crypt,
                    const QString& password);
// Appends one record at the end of the folder's file (created owner-only if missing). Refuses
// a file whose length is not a whole number of records, which would misplace the record.
Status appendRecord(const QString& folderDir, const LinksRecord& record, ModCrypt& crypt,
                    const QString& password);

// The strong form. Every function above writes and reads a folder's file in the strong form
// while `crypt` holds a strong store's key (ModCrypt::strong()), and in the compatible form
// otherwise; the record's password text is then the memory form of ModCrypt.
//
// A strong links file's bytes holding `count` records, record i given by `record(i)` (its
// password the memory form). Fails when there is no key or a record cannot be encoded.
Result<QByteArray>
encodeStrongFolder(size_t count, const std::function<LinksRecord(size_t)>& record, ModCrypt& crypt);
// Opens a strong links file's bytes: `each` gets every sound record in index order, its
// password in the memory form, and the texts of damage the record's own fields hold in its
// `damage`. The damage of the file is named in the result.
StrongLinksOpen decodeStrongFolder(const QByteArray& file, ModCrypt& crypt,
                                   const std::function<void(quint32, LinksRecord&&)>& each);
// One line for a fatal fault of a strong links file.
QString strongFatalText(const StrongLinksOpen& opened);

} // namespace vqx
