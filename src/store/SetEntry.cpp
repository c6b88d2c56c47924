/*
 * Adds or replaces one set in a folder's links file and hands back the list rows to match, so row
 * i stays record i. Both public calls go through writeRecordAt, which picks the lowest free key
 * number and then takes one of two paths. With a strong store it reloads the whole list, puts the
 * record in place and saves the list again. Otherwise it reads the raw file, checks that it holds
 * one record per shown row, and splices in the one encoded record before an atomic write. The rows
 * the caller passes must be the list as it was loaded.
 */
#include "store/SetEntry.h"

#include "crypto/ModCrypt.h"
#include "fs/FileIo.h"
#include "store/FolderList.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>

namespace vqx {
namespace {

constexpr qint64 kSize = LinksRecord::kSize;

// The folder's file as it is now: empty when there is none. Refuses a link or anything but a
// regular file, and a length that is not a whole number of records.
Result<QByteArray> currentFile(const QString& path) {
    struct stat st {};
    // lstat does not follow a link; a missing file counts as zero records, so adding to a folder
    // without a file writes a new one.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        if (errno == ENOENT)
            return QByteArray();
        return Result<QByteArray>::failure(QStringLiteral("%1: %2").arg(path, systemError(errno)));
    }
    Result<QByteArray> bytes = readWholeFile(path);
    if (!bytes)
        return bytes;
    // For example, a file of two records plus 10 bytes leaves a tail of 10 and is refused.
    if (const qint64 tail = bytes->size() % kSize; tail != 0)
        return Result<QByteArray>::failure(
            QStringLiteral("The links file ends in %1 bytes that are not a whole record; nothing "
                           "was written")
                .arg(tail));
    return bytes;
}

// The file, checked to hold exactly one record per row.
Result<QByteArray> fileMatchingRows(const QString& folderDir, const std::vector<ListRow>& rows) {
    Result<QByteArray> bytes = currentFile(linksFilePath(folderDir));
    if (!bytes)
        return bytes;
    // The file must not have changed since the list was read; a missing file (0 records) matches
    // only an empty list.
    const qint64 records = bytes->size() / kSize;
    if (records != qint64(rows.size()))
        return Result<QByteArray>::failure(
            QStringLiteral("The links file holds %1 sets but the list shows %2; nothing was "
                           "written")
                .arg(records)
                .arg(rows.size()));
    return bytes;
}

QByteArray encode(const LinksRecord& record, ModCrypt& crypt, const QString& password) {
    // Keeps a context the caller holds open.
    const bool own = !crypt.connected();
    if (own)
        crypt.CryptInit();
    QByteArray bytes = encodeLinksRecord(record, crypt, password);
    if (own)
        crypt.CryptDone();
    return bytes;
}

Result<SetWritten> failed(const QString& why) {
    return Result<SetWritten>::failure(why);
}

} // namespace

qint16 settledMethod(qint16 method, const std::array<QString, 4>& fieldNames) {
    const auto empty = [&fieldNames](int i) {
        return trimmedFieldName(fieldNames[size_t(i)]).isEmpty();
    };
    // Indices 0 and 1 are the user box and id, 2 and 3 the pass box and id. Auto-Enter falls back
    // to Direct Enter when both names of either pair trim to empty, e.g. user box "x" with both
    // pass names blank. Any other method comes back unchanged.
    if (method == kAutoEnter && ((empty(0) && empty(1)) || (empty(2) && empty(3))))
        return kDirectEnter;
    return method;
}

namespace {

// Rewrites the folder's file with `record` at `position` (the row count: appended), numbered
// with the lowest key number that `keyRows` leave free; returns that number. The file must
// still hold exactly `rows`.
Result<QString> writeRecordAt(const QString& folderDir, const std::vector<ListRow>& rows,
                              const std::vector<ListRow>& keyRows, int position,
                              const LinksRecord& record, ModCrypt& crypt, const QString& password) {
    // keyRows may leave out the row being replaced. With keys 1, 2 and 3 and the row with key 2
    // replaced, the remaining rows leave 2 free, so the new record gets 2 again.
    const QString keyNumber = GetLowLV2KeyNum(keyRows);
    if (keyNumber.isEmpty())
        return Result<QString>::failure(
            QStringLiteral("A row of the list has a malformed key; nothing was written"));
    if (crypt.strong()) {
        // A sealed file is written whole: the records as read now (which must be the list's),
        // with this one in its place.
        LoadResult now = loadFolderList(folderDir, crypt, password, false);
        if (now.readError)
            return Result<QString>::failure(now.error);
        if (now.damaged())
            return Result<QString>::failure(
                QStringLiteral("The links file is damaged (%1); nothing was written")
                    .arg(now.skipped.join(QStringLiteral("; "))));
        if (now.rows.size() != rows.size())
            return Result<QString>::failure(
                QStringLiteral("The links file holds %1 sets but the list shows %2; nothing was "
                               "written")
                    .arg(now.rows.size())
                    .arg(rows.size()));
        ListRow row = rowFromRecord(record, keyNumber, false);
        // A position equal to the row count appends; any smaller one overwrites that row.
        if (position < int(now.rows.size()))
            now.rows[size_t(position)] = std::move(row);
        else
            now.rows.push_back(std::move(row));
        if (const Status written = saveFolderList(folderDir, now.rows, crypt, password); !written)
            return Result<QString>::failure(written.error());
        return keyNumber;
    }
    Result<QByteArray> file = fileMatchingRows(folderDir, rows);
    if (!file)
        return Result<QString>::failure(file.error());
    const QByteArray encoded = encode(record, crypt, password);
    // A wrong-sized result is refused before anything is written.
    if (encoded.size() != kSize)
        return Result<QString>::failure(QStringLiteral("The cipher service was not ready"));
    if (const Status settled = settleBeforeWrite(folderDir); !settled)
        return Result<QString>::failure(settled.error());
    QByteArray bytes = std::move(file).value();
    // A length of kSize overwrites the record at that position, while a length of 0 inserts. With
    // 3 rows and position 3 the record lands at offset 3*kSize.
    bytes.replace(qsizetype(position) * kSize, position < int(rows.size()) ? kSize : 0, encoded);
    if (const Status written = writeFileAtomic(linksFilePath(folderDir), bytes); !written)
        return Result<QString>::failure(written.error());
    return keyNumber;
}

} // namespace

Result<SetWritten> addSetToFolder(const QString& folderDir, const std::vector<ListRow>& rows,
                                  const LinksRecord& record, ModCrypt& crypt,
                                  const QString& password, bool hideUsernames) {
    const int position = int(rows.size());
    const Result<QString> keyNumber =
        writeRecordAt(folderDir, rows, rows, position, record, crypt, password);
    if (!keyNumber)
        return failed(keyNumber.error());
    // hideUsernames affects only the returned row's mask; the file gets the record itself.
    SetWritten out{rows, position};
    out.rows.push_back(rowFromRecord(record, *keyNumber, hideUsernames));
    return out;
}

Result<SetWritten> replaceSetInFolder(const QString& folderDir, const std::vector<ListRow>& rows,
                                      int position, const LinksRecord& record, ModCrypt& crypt,
                                      const QString& password, bool hideUsernames) {
    if (position < 0 || position >= int(rows.size()))
        return failed(
            QStringLiteral("The list has no row %1; nothing was written").arg(position + 1));
    std::vector<ListRow> after = rows;
    after.erase(after.begin() + position);
    // The replaced row's number is free again.
    const Result<QString> keyNumber =
        writeRecordAt(folderDir, rows, after, position, record, crypt, password);
    if (!keyNumber)
        return failed(keyNumber.error());
    // The new row goes back at the replaced row's position, so the rows keep matching the file's
    // record order.
    after.insert(after.begin() + position, rowFromRecord(record, *keyNumber, hideUsernames));
    return SetWritten{std::move(after), position};
}

} // namespace vqx
