/*
 * Keeps, per folder, a snapshot of the links file as last read or written: its identity
 * (existence, size, inode, device, modification time in nanoseconds, content hash) and the rows it
 * held. load and noteWritten record a snapshot. Each write path first settles decided changes
 * through beforeWrite. It then compares the file on disk with the snapshot. When the content
 * differs, it three-way merges the window's rows with the file's current rows, using the snapshot
 * rows as the base, and writes the result instead. Conflict copies are checked against this
 * store's key or password and read whole, then merged into the folder with no base, written
 * through that same check, and only then unlinked.
 */
#include "store/Store.h"

#include "crypto/Ansi.h"
#include "crypto/ModCrypt.h"
#include "fs/FileIo.h"
#include "fs/SetSwap.h"
#include "store/KeyCheck.h"
#include "store/LinksReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHashFunctions>
#include <QRegularExpression>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vqx {
namespace {

// The content hash tells a changed file from the one read, within one run: a fast 64-bit hash
// (a folder file may be tens of megabytes, read again before every write) in fixed chunks.
constexpr qint64 kHashChunk = 1 << 16;
// Both contentHash and fileIdentity start from this seed and fold in the same 64 KiB chunks, so a
// byte array and a file with equal bytes give the same hex string.
constexpr size_t kHashSeed = 0x5eed;

// A cheap metadata-only check with no hash, used right after a load. A file replaced by rename
// differs in inode even at the same size and time.
bool sameFile(const FileIdentity& a, const struct stat& st) {
    return a.exists && a.size == st.st_size && a.inode == st.st_ino && a.device == st.st_dev &&
           a.mtimeNs == qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// Keeps list order, so mergeSets sees the sets in the order the list shows them.
std::vector<LinksRecord> recordsOf(const std::vector<ListRow>& rows) {
    std::vector<LinksRecord> out;
    out.reserve(rows.size());
    for (const ListRow& r : rows)
        out.push_back(r.toRecord());
    return out;
}

// Gives the merge base from a snapshot's rows: the sets as they were when the file was last read
// or written.
std::vector<SetKey> keysOfRows(const std::vector<ListRow>& rows) {
    std::vector<SetKey> out;
    out.reserve(rows.size());
    for (const ListRow& r : rows)
        out.push_back(setKeyOf(r.toRecord()));
    return out;
}

QString changedNote(const SetMergeResult& merged) {
    return QStringLiteral("This folder's file was changed elsewhere; merged with it (%1).")
        .arg(merged.summary());
}

} // namespace

// Hashes in 64 KiB pieces: 150000 bytes go in as 65536, 65536 and 18928. An empty array hashes
// nothing and yields the seed in hex.
QByteArray contentHash(QByteArrayView bytes) {
    size_t hash = kHashSeed;
    for (qsizetype at = 0; at < bytes.size(); at += kHashChunk)
        hash = qHashBits(bytes.constData() + at,
                         size_t(std::min<qsizetype>(kHashChunk, bytes.size() - at)), hash);
    return QByteArray::number(quint64(hash), 16);
}

// A missing file, or a missing directory on the path, is not an error: it returns an identity with
// exists false. Other lstat failures are reported with the path.
Result<FileIdentity> fileIdentity(const QString& path) {
    FileIdentity id;
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return id;
        return Result<FileIdentity>::failure(
            QStringLiteral("%1: %2").arg(path, systemError(errno)));
    }
    // Opened as a regular file, and the metadata below comes from fstat on this descriptor, so it
    // describes the very file whose bytes are hashed.
    auto opened = openRegularFile(path, false);
    if (!opened)
        return Result<FileIdentity>::failure(opened);
    const int fd = *opened;
    if (::fstat(fd, &st) != 0) {
        const int e = errno;
        ::close(fd);
        return Result<FileIdentity>::failure(systemError(e));
    }
    // Full chunks (short reads are read on), so the hash does not depend on how the system
    // hands the bytes out.
    QByteArray buffer(kHashChunk, Qt::Uninitialized);
    size_t hash = kHashSeed;
    qint64 total = 0;
    // The inner loop retries on EINTR and keeps reading until a chunk is full or read returns 0.
    // Chunk borders are therefore fixed at multiples of 64 KiB, whatever sizes the reads return.
    for (bool end = false; !end;) {
        qint64 filled = 0;
        while (filled < kHashChunk) {
            const ssize_t n = ::read(fd, buffer.data() + filled, size_t(kHashChunk - filled));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                const int e = errno;
                ::close(fd);
                return Result<FileIdentity>::failure(
                    QStringLiteral("%1: %2").arg(path, systemError(e)));
            }
            if (n == 0) {
                end = true;
                break;
            }
            filled += n;
        }
        // Skipping an empty final chunk keeps a file whose size is a multiple of 64 KiB hashing
        // the same as contentHash of its bytes.
        if (filled > 0)
            hash = qHashBits(buffer.constData(), size_t(filled), hash);
        total += filled;
    }
    ::close(fd);
    id.exists = true;
    // The size is the count of bytes actually read, not st_size, so it agrees with the hash.
    id.size = total;
    id.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    id.inode = st.st_ino;
    id.device = st.st_dev;
    id.hash = QByteArray::number(quint64(hash), 16);
    return id;
}

// Anchored and case-insensitive. The name must be VelURL, then either a ".sync-conflict-" suffix
// or a space and a parenthesis containing "conflicted copy", then ".dab". "velurl (conflicted
// copy).dab" matches; "VelURL.dab" does not.
bool isConflictCopyName(const QString& fileName) {
    // Syncthing: "VelURL.sync-conflict-20240101-120000-ABCDEFG.dab"; Dropbox and Nextcloud:
    // "VelURL (Host's conflicted copy 2024-01-01).dab", "VelURL (conflicted copy …).dab".
    static const QRegularExpression pattern(
        QStringLiteral("^VelURL(\\.sync-conflict-.+| \\(.*conflicted copy.*\\))\\.dab$"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern.match(fileName).hasMatch();
}

// Hidden and system files count and symbolic links are skipped. The result is absolute paths in
// name order.
QStringList conflictCopies(const QString& folderDir) {
    QStringList out;
    const QFileInfoList entries =
        QDir(folderDir).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo& f : entries)
        if (!f.isSymLink() && isConflictCopyName(f.fileName()))
            out << f.absoluteFilePath();
    return out;
}

// Dropping the snapshots means later writes find none, and write without comparing until a load or
// noteWritten records one again.
void Store::forgetSecrets() {
    wipe(password_);
    password_.clear();
    crypt_.forgetStrongStore();
    snapshots_.clear();
}

// Without an app data directory there is nothing to settle and this succeeds. Otherwise the error
// text, or an empty string on success, is kept in unsettled_.
Status Store::settle() {
    if (paths_.appDataDir.isEmpty())
        return {};
    const Status settled = settleDecidedChanges(paths_.appDataDir);
    unsettled_ = settled ? QString() : settled.error();
    return settled;
}

// Called first by every write path. A failed or unfinished settlement refuses the write before any
// file is touched.
Status Store::beforeWrite() {
    return unfinishedRefusal(settle());
}

// Snapshots are keyed by the cleaned absolute path, so "dir/", "dir/." and "dir" find the same
// entry.
QString Store::key(const QString& folderDir) {
    return QDir::cleanPath(QFileInfo(folderDir).absoluteFilePath());
}

// At most three attempts. The identity is taken before the load and compared by lstat after it.
// The third attempt's result is returned even if the file moved again.
Result<Store::Read> Store::readFolder(const QString& folderDir, bool hideUsernames) const {
    const QString path = linksFilePath(folderDir);
    // The identity is taken before the load and checked after it: a file replaced while it
    // was read is read again.
    for (int attempt = 0;; ++attempt) {
        Result<FileIdentity> before = fileIdentity(path);
        if (!before)
            return Result<Read>::failure(before);
        Read read{loadFolderList(folderDir, crypt_, password_, hideUsernames), *before};
        struct stat st {};
        const bool there = ::lstat(QFile::encodeName(path).constData(), &st) == 0;
        // A file that is there must still match the identity taken before. A file that is absent
        // must also have been absent before.
        if ((there ? sameFile(*before, st) : !before->exists) || attempt == 2) {
            if (before->exists && !there) // a zero-length file the load removed
                read.identity = FileIdentity();
            return read;
        }
    }
}

// If the identity cannot be taken, the list is still loaded for display, but no snapshot is kept.
// The next write then saves without comparing or merging.
LoadResult Store::load(const QString& folderDir, bool hideUsernames) {
    Result<Read> read = readFolder(folderDir, hideUsernames);
    if (!read) {
        snapshots_.remove(key(folderDir));
        return loadFolderList(folderDir, crypt_, password_, hideUsernames);
    }
    Read r = std::move(read).value();
    snapshots_.insert(key(folderDir), Snapshot{r.identity, r.list.rows});
    return std::move(r.list);
}

bool Store::hasSnapshot(const QString& folderDir) const {
    return snapshots_.contains(key(folderDir));
}

// False when the folder has no snapshot. An identity that cannot be taken counts as changed.
bool Store::changedOnDisk(const QString& folderDir) const {
    const auto it = snapshots_.constFind(key(folderDir));
    if (it == snapshots_.cend())
        return false;
    const Result<FileIdentity> now = fileIdentity(linksFilePath(folderDir));
    return !now || !now->sameContent(it->identity);
}

void Store::forget(const QString& folderDir) {
    snapshots_.remove(key(folderDir));
}

// Called after a successful save. It records the rows the window now holds as the base for the
// next comparison.
void Store::noteWritten(const QString& folderDir, const std::vector<ListRow>& rows) {
    const Result<FileIdentity> now = fileIdentity(linksFilePath(folderDir));
    if (!now) {
        snapshots_.remove(key(folderDir)); // unknown: the next write compares nothing
        return;
    }
    snapshots_.insert(key(folderDir), Snapshot{*now, rows});
}

// Refuses when the file now has a read error or damaged parts, because records missing from a
// partial list would be merged as removals. Merged rows are numbered from 1. The current row
// follows its set by content digest. If that set is gone, the old index is clamped: current 5 with
// 3 merged rows gives 2, and -1 gives 0. A non-empty `what` takes the summary as %1.
Result<Store::Written> Store::mergedWith(const QString& folderDir, const std::vector<SetKey>& base,
                                         const std::vector<ListRow>& mine, int current,
                                         bool hideUsernames, const QString& what) const {
    Result<Read> read = readFolder(folderDir, hideUsernames);
    if (!read)
        return Result<Written>::failure(read);
    if (read->list.readError || read->list.damaged())
        return Result<Written>::failure(
            QStringLiteral("%1 changed on disk and does not read cleanly now; nothing was written "
                           "(%2)")
                .arg(linksFilePath(folderDir),
                     read->list.readError ? read->list.error : read->list.skipped.join("; ")),
            read->list.readError ? ErrorKind::Io : ErrorKind::Damaged);
    const SetMergeResult merged = mergeSets(base, recordsOf(mine), recordsOf(read->list.rows));
    Written out;
    out.merged = true;
    out.note = what.isEmpty() ? changedNote(merged) : what.arg(merged.summary());
    out.rows.reserve(merged.records.size());
    for (size_t i = 0; i < merged.records.size(); ++i)
        out.rows.push_back(rowFromRecord(merged.records[i], QString::number(i + 1), hideUsernames));
    if (current >= 0 && current < int(mine.size())) {
        const QByteArray d = setKeyOf(mine[size_t(current)].toRecord()).content;
        for (size_t i = 0; i < merged.records.size(); ++i)
            if (setKeyOf(merged.records[i]).content == d) {
                out.current = int(i);
                break;
            }
    }
    if (out.current < 0 && !out.rows.empty())
        out.current = std::clamp(current, 0, int(out.rows.size()) - 1);
    return out;
}

// Writes nothing. It returns the window's rows unchanged when there is no snapshot or the content
// still matches, and the merged rows otherwise.
Result<Store::Written> Store::prepare(const QString& folderDir, const std::vector<ListRow>& mine,
                                      int current, bool hideUsernames) {
    if (const Status settled = beforeWrite(); !settled)
        return Result<Written>::failure(settled);
    const auto it = snapshots_.constFind(key(folderDir));
    if (it != snapshots_.cend()) {
        const Result<FileIdentity> now = fileIdentity(linksFilePath(folderDir));
        if (!now)
            return Result<Written>::failure(now);
        if (!now->sameContent(it->identity))
            return mergedWith(folderDir, keysOfRows(it->rows), mine, current, hideUsernames,
                              QString());
    }
    return Written{mine, current, false, QString()};
}

Result<Store::Written> Store::writeFolder(const QString& folderDir,
                                          const std::vector<ListRow>& mine, int current,
                                          bool hideUsernames) {
    return saved(folderDir, prepare(folderDir, mine, current, hideUsernames));
}

// A failure from preparation passes through. The snapshot moves only after saveFolderList
// succeeded, so a failed save leaves the old base for the next attempt.
Result<Store::Written> Store::saved(const QString& folderDir, Result<Written> ready) {
    if (!ready)
        return ready;
    if (const Status s = saveFolderList(folderDir, ready->rows, crypt_, password_); !s)
        return Result<Written>::failure(s);
    noteWritten(folderDir, ready->rows);
    return ready;
}

// The row is checked before settling, so a bad index refuses without side effects. With an
// unchanged file, only the title of record row + 1 (records count from 1) is rewritten in place. A
// changed file takes the full merge and save instead.
Result<Store::Written> Store::writeTitle(const QString& folderDir, const std::vector<ListRow>& rows,
                                         int row, const QString& title, bool hideUsernames) {
    if (row < 0 || row >= int(rows.size()))
        return Result<Written>::failure(QStringLiteral("The list has no row %1").arg(row + 1));
    if (const Status settled = beforeWrite(); !settled)
        return Result<Written>::failure(settled);
    std::vector<ListRow> mine = rows;
    mine[size_t(row)].text = title;
    const auto it = snapshots_.constFind(key(folderDir));
    if (it != snapshots_.cend()) {
        const Result<FileIdentity> now = fileIdentity(linksFilePath(folderDir));
        if (!now)
            return Result<Written>::failure(now);
        if (!now->sameContent(it->identity)) {
            // Record `row` of the file may be another set now: the set is found by content.
            return saved(folderDir, mergedWith(folderDir, keysOfRows(it->rows), mine, row,
                                               hideUsernames, QString()));
        }
    }
    if (const Status s = writeTitleAt(folderDir, row + 1, title, crypt_, password_); !s)
        return Result<Written>::failure(s);
    noteWritten(folderDir, mine);
    return Written{std::move(mine), row, false, QString()};
}

namespace {

// Up to `max` whole records with an address from the start of a links file (none when it
// cannot be read: the caller's own read reports that).
std::vector<QByteArray> addressSamples(const QString& path, size_t max) {
    // Each sample is one whole record of LinksRecord::kSize bytes taken from the reader's buffer.
    // Records without an address are passed over and do not count toward `max`.
    std::vector<QByteArray> out;
    if (auto opened = LinksReader::open(path)) {
        LinksReader reader = std::move(opened).value();
        while (const char* record = reader.next()) {
            if (hasAddress(record))
                out.emplace_back(record, LinksRecord::kSize);
            if (out.size() >= max)
                break;
        }
    }
    return out;
}

} // namespace

namespace {

// Only the first four bytes are read to tell the form. A file that cannot be opened counts as not
// strong.
bool startsStrong(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && isStrongLinks(f.read(4));
}

QString notMergedUnder(const QString& copyPath, const QString& why) {
    return QStringLiteral("%1 %2; it was not merged and neither file was changed. Open it with "
                          "the store it was made in, or remove it if its sets are not needed.")
        .arg(copyPath, why);
}

// Why a conflict copy in a store where either side is in the strong form is not of this store
// (empty when it is, or when nothing can be told: the merge's own read names damage). A strong
// copy is of this store when its header names this store's id and its sets open with this
// store's key.
QString strongKeyRefusal(const QString& copyPath, const ModCrypt& crypt) {
    // A copy that cannot be read, or is empty, gets no refusal here. Its form is compared with the
    // store's form, and then a strong copy is opened with this store's key.
    const auto bytes = readWholeFile(copyPath);
    if (!bytes || bytes->isEmpty())
        return {};
    const bool strongCopy = isStrongLinks(*bytes);
    if (!crypt.strong())
        return strongCopy ? notMergedUnder(copyPath,
                                           QStringLiteral("is in the strong form of another store "
                                                          "(this store is in the compatible form)"))
                          : QString();
    if (!strongCopy)
        return notMergedUnder(copyPath, QStringLiteral("is in the compatible form, written under "
                                                       "a window password rather than this "
                                                       "store's key"));
    // Counts the sets whose callback ran, meaning they opened with this store's key.
    int opened = 0;
    const StrongLinksOpen read = decodeStrongLinks(*bytes, crypt.strongKey(), crypt.strongInfo(),
                                                   [&opened](quint32, const char*) { ++opened; });
    if (read.fatal == StrongLinksOpen::Fatal::AnotherStore)
        return notMergedUnder(copyPath,
                              QStringLiteral("belongs to another store, or to this one before "
                                             "a password change gave it a new key (its store "
                                             "id is not this store's)"));
    // This store's id, yet neither the header nor any set opens: sealed under another key.
    const bool headerChanged =
        !read.damage.isEmpty() && read.damage.first().kind == StrongDamage::Kind::HeaderChanged;
    if (read.ok() && headerChanged && opened == 0 && read.count > 0)
        return notMergedUnder(copyPath, QStringLiteral("was sealed under another store key (none "
                                                       "of its sets opens with this store's)"));
    return {};
}

} // namespace

// If either side is strong, the strong check decides. Otherwise, up to kKeySamples addressed
// records from the copy and from the folder's own links file are compared by
// writtenUnderAnotherKey.
QString Store::otherKeyRefusal(const QString& copyPath) const {
    if (crypt_.strong() || startsStrong(copyPath))
        return strongKeyRefusal(copyPath, crypt_);
    const std::vector<QByteArray> theirs = addressSamples(copyPath, kKeySamples);
    const std::vector<QByteArray> ours =
        addressSamples(linksFilePath(QFileInfo(copyPath).absolutePath()), kKeySamples);
    CryptSession session(crypt_);
    if (!writtenUnderAnotherKey(theirs, ours, crypt_, password_))
        return {};
    return QStringLiteral("%1 was written under another window password (its sets do not "
                          "decrypt with this one); it was not merged and neither file was "
                          "changed. Open it with the password it was made under, or remove it "
                          "if its sets are not needed.")
        .arg(copyPath);
}

namespace {

// A compatible conflict copy's sets as rows, refused whole when any part is damaged.
Result<std::vector<ListRow>> readCopy(const QString& copyPath, ModCrypt& crypt,
                                      const QString& password, bool hideUsernames) {
    using Out = Result<std::vector<ListRow>>;
    // Record numbers in damage messages come from reader.recordsRead, so they count from 1 in file
    // order.
    auto opened = LinksReader::open(copyPath);
    if (!opened)
        return Out::failure(opened);
    LinksReader reader = std::move(opened).value();
    std::vector<ListRow> theirs;
    {
        CryptSession session(crypt);
        while (const char* record = reader.next()) {
            LinksRecord r = decodeLinksRecord(record, crypt, password);
            if (!r.damage.isEmpty())
                return Out::failure(
                    QStringLiteral("%1 is damaged (record %2: %3); it was not merged")
                        .arg(copyPath)
                        .arg(reader.recordsRead())
                        .arg(r.damage.join("; ")),
                    ErrorKind::Damaged);
            theirs.push_back(
                rowFromRecord(std::move(r), QString::number(theirs.size() + 1), hideUsernames));
        }
    }
    if (reader.failed())
        return Out::failure(QStringLiteral("%1: %2").arg(copyPath, reader.error()));
    // Leftover bytes after the last whole record refuse the copy, even when every whole record
    // decoded.
    if (reader.tailBytes() != 0)
        return Out::failure(
            QStringLiteral("%1 is damaged (it ends in a part that is not a whole record); it was "
                           "not merged")
                .arg(copyPath),
            ErrorKind::Damaged);
    return theirs;
}

// A strong conflict copy's sets as rows (their passwords in the memory form), refused whole
// when any part is damaged: a record lost or moved would be merged as a deletion.
Result<std::vector<ListRow>> readStrongCopy(const QString& copyPath, ModCrypt& crypt,
                                            bool hideUsernames) {
    using Out = Result<std::vector<ListRow>>;
    // Damage is gathered from each record and from the file as a whole. Any of it refuses the
    // copy. A copy of another store is reported as a wrong key rather than as damage.
    const auto bytes = readWholeFile(copyPath);
    if (!bytes)
        return Out::failure(bytes);
    std::vector<ListRow> theirs;
    QStringList damage;
    const StrongLinksOpen opened = decodeStrongFolder(*bytes, crypt, [&](quint32, LinksRecord&& r) {
        for (const QString& d : std::as_const(r.damage))
            damage << QStringLiteral("record %1: %2").arg(theirs.size() + 1).arg(d);
        theirs.push_back(
            rowFromRecord(std::move(r), QString::number(theirs.size() + 1), hideUsernames));
    });
    if (!opened.ok())
        return Out::failure(
            QStringLiteral("%1: %2; it was not merged").arg(copyPath, strongFatalText(opened)),
            opened.fatal == StrongLinksOpen::Fatal::AnotherStore ? ErrorKind::WrongKey
                                                                 : ErrorKind::Damaged);
    for (const StrongDamage& d : opened.damage)
        damage << d.text();
    if (!damage.isEmpty())
        return Out::failure(QStringLiteral("%1 is damaged (%2); it was not merged")
                                .arg(copyPath, damage.join(QStringLiteral("; "))),
                            ErrorKind::Damaged);
    return theirs;
}

} // namespace

// The order of steps: check the name, refuse a foreign key, settle, read the copy whole, read the
// folder cleanly, merge with an empty base, write, remove the copy, then sync the directory.
Result<Store::Written> Store::mergeConflictCopy(const QString& copyPath, bool hideUsernames) {
    const QString folderDir = QFileInfo(copyPath).absolutePath();
    if (!isConflictCopyName(QFileInfo(copyPath).fileName()))
        return Result<Written>::failure(
            QStringLiteral("%1 is not a sync tool's conflict copy of a links file").arg(copyPath));
    if (const QString refusal = otherKeyRefusal(copyPath); !refusal.isEmpty())
        return Result<Written>::failure(refusal, ErrorKind::WrongKey);
    if (const Status settled = beforeWrite(); !settled)
        return Result<Written>::failure(settled);
    Result<std::vector<ListRow>> copied =
        crypt_.strong() ? readStrongCopy(copyPath, crypt_, hideUsernames)
                        : readCopy(copyPath, crypt_, password_, hideUsernames);
    if (!copied)
        return Result<Written>::failure(copied);
    const std::vector<ListRow> theirs = std::move(copied).value();

    // The folder as it is now is ours; the copy is the other side, with no common base.
    Result<Read> now = readFolder(folderDir, hideUsernames);
    if (!now)
        return Result<Written>::failure(now);
    if (now->list.readError || now->list.damaged())
        return Result<Written>::failure(
            QStringLiteral("%1 does not read cleanly; run check, nothing was merged")
                .arg(linksFilePath(folderDir)),
            now->list.readError ? ErrorKind::Io : ErrorKind::Damaged);
    // With an empty base, nothing counts as removed: the result is the union of both lists, each
    // set once.
    const SetMergeResult merged = mergeSets({}, recordsOf(now->list.rows), recordsOf(theirs));
    Written out;
    out.merged = true;
    out.note = QStringLiteral("Merged the conflict copy %1 into this folder (%2) and removed it.")
                   .arg(QFileInfo(copyPath).fileName(), merged.summary());
    for (size_t i = 0; i < merged.records.size(); ++i)
        out.rows.push_back(rowFromRecord(merged.records[i], QString::number(i + 1), hideUsernames));
    // The merge moves sets around, so the first row is selected rather than any earlier selection.
    out.current = out.rows.empty() ? -1 : 0;
    // Written through the snapshot check against the folder as just read: a change made
    // meanwhile is merged too.
    snapshots_.insert(key(folderDir), Snapshot{now->identity, now->list.rows});
    Result<Written> written = writeFolder(folderDir, out.rows, out.current, hideUsernames);
    if (!written)
        return written;
    // The copy goes only once its sets are in the folder's file.
    if (::unlink(QFile::encodeName(copyPath).constData()) != 0) {
        const int e = errno;
        return Result<Written>::failure(
            QStringLiteral("The sets were merged, but %1 could not be removed: %2")
                .arg(copyPath, systemError(e)),
            errorKindOf(e));
    }
    // Syncing the directory makes the copy's removal durable alongside the written file.
    if (const Status s = syncDirectory(folderDir); !s)
        return Result<Written>::failure(s);
    // writeFolder reports merged only if the file changed again meanwhile. The conflict merge
    // always counts as one, so its flag and note are set here.
    written.value().merged = true;
    written.value().note = out.note;
    return written;
}

} // namespace vqx
