#include "store/FolderList.h"

#include "app/Module1.h"
#include "app/Paths.h"
#include "crypto/ModCrypt.h"
#include "fs/FileIo.h"
#include "fs/SetSwap.h"
#include "store/LinksReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace vqx {
namespace {

constexpr qint64 kSize = LinksRecord::kSize;
// Records read or written per step: few system calls, and a buffer small enough to be reused
// from the heap (a buffer of the whole file would be fresh memory, slow to fault in, each time).
constexpr qint64 kChunkRecords = 32;

// Holds the cipher context for one operation unless the caller already holds it (closing the
// caller's context would make its next cipher call fail).
class CryptScope {
public:
    explicit CryptScope(ModCrypt& crypt) : crypt_(crypt), owned_(!crypt.connected()) {
        if (owned_)
            crypt_.CryptInit();
    }
    ~CryptScope() {
        if (owned_)
            crypt_.CryptDone();
    }
    CryptScope(const CryptScope&) = delete;
    CryptScope& operator=(const CryptScope&) = delete;

private:
    ModCrypt& crypt_;
    bool owned_;
};

// Closes the descriptor it holds.
struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
};

// Writes all bytes at an offset, retrying short writes; the system's reason on failure.
Status pwriteAll(int fd, const char* data, qint64 size, qint64 offset) {
    for (qint64 done = 0; done < size;) {
        const ssize_t n = ::pwrite(fd, data + done, size_t(size - done), offset + done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int e = n < 0 ? errno : ENOSPC;
            return Status::failure(systemError(e), errorKindOf(e));
        }
        done += n;
    }
    return {};
}

// Writes bytes at the start of an existing record of the folder's file, and syncs it.
Status writeInPlace(const QString& folderDir, int recordNo, const QByteArray& bytes) {
    if (const Status settled = settleBeforeWrite(folderDir); !settled)
        return settled;
    auto opened = openRegularFile(linksFilePath(folderDir), true);
    if (!opened)
        return Status::failure(opened.error());
    const FdCloser fd{*opened};
    struct stat st {};
    if (::fstat(fd.fd, &st) != 0)
        return Status::failure(systemError(errno));
    const qint64 count = st.st_size / kSize;
    if (recordNo < 1 || recordNo > count)
        return Status::failure(QStringLiteral("The links file has no record %1 (it holds %2)")
                                   .arg(recordNo)
                                   .arg(count));
    if (const Status w = pwriteAll(fd.fd, bytes.constData(), bytes.size(), (recordNo - 1) * kSize);
        !w)
        return w;
    if (::fsync(fd.fd) != 0)
        return Status::failure(systemError(errno));
    return {};
}

// 0 when the folder's links file is there, ENOENT when not, else what is in the way: a link
// is reported, never followed.
int linksFileState(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return errno;
    if (S_ISLNK(st.st_mode))
        return ELOOP;
    return S_ISREG(st.st_mode) ? 0 : kWrongKind;
}

} // namespace

QString linksFilePath(const QString& folderDir) {
    return joinPath(folderDir, kLinksFileName);
}

LoadResult loadFolderList(const QString& folderDir, ModCrypt& crypt, const QString& password,
                          bool hideUsernames) {
    LoadResult res;
    const QString path = linksFilePath(folderDir);
    if (const int state = linksFileState(path); state != 0) {
        // No file (or no folder): an empty list. Anything else in the way is an error.
        if (state != ENOENT && state != ENOTDIR) {
            res.readError = true;
            res.error = state == kWrongKind ? QStringLiteral("%1 is not a regular file").arg(path)
                        : state == ELOOP
                            ? QStringLiteral("%1 is a symbolic link; the store's files are never "
                                             "read or written through one")
                                  .arg(path)
                            : QStringLiteral("%1: %2").arg(path, systemError(state));
        }
        return res;
    }
    auto opened = LinksReader::open(path);
    if (!opened) {
        res.readError = true;
        res.error = opened.error();
        return res;
    }
    LinksReader reader = std::move(opened).value();
    if (reader.fileSize() == 0) {
        ::unlink(QFile::encodeName(path).constData()); // an empty folder has no links file
        return res;
    }

    CryptScope scope(crypt);
    res.rows.reserve(size_t(reader.recordCount()));
    QStringList damage;
    char16_t digits[20];
    while (const char* record = reader.next()) {
        // A fresh list: the key numbers are 1..n in record order (the lowest unused each time).
        qint64 n = reader.recordsRead();
        char16_t* start = std::end(digits);
        do
            *--start = char16_t(u'0' + n % 10);
        while ((n /= 10) != 0);
        damage.clear();
        ListRow& row = res.rows.emplace_back();
        const ListRow* previous = res.rows.size() > 1 ? &res.rows[res.rows.size() - 2] : nullptr;
        decodeListRow(record, crypt, password, QStringView(start, std::end(digits)), hideUsernames,
                      row, damage, previous);
        for (const QString& d : std::as_const(damage)) // no detach: nothing allocated
            res.skipped << QStringLiteral("record %1: %2").arg(reader.recordsRead()).arg(d);
    }
    if (reader.failed()) {
        res.readError = true;
        res.error = reader.error();
        return res;
    }
    if (const qint64 tail = reader.tailBytes(); tail != 0)
        res.skipped << QStringLiteral("the last %1 bytes of the file are not a whole record of "
                                      "%2 bytes and were not loaded")
                           .arg(tail)
                           .arg(kSize);
    return res;
}

Status settleBeforeWrite(const QString& folderDir) {
    QString dir = QDir::cleanPath(QFileInfo(folderDir).absoluteFilePath());
    while (!dir.isEmpty() && QFileInfo(dir).fileName() != kDataRootName) {
        const QString up = QFileInfo(dir).absolutePath();
        if (up == dir)
            return {};
        dir = up;
    }
    if (dir.isEmpty())
        return {};
    if (const Status settled = settleDecidedChanges(QFileInfo(dir).absolutePath()); !settled)
        return Status::failure(
            QStringLiteral("An earlier change of the store is not finished, so nothing is "
                           "written until it is: %1")
                .arg(settled.error()),
            ErrorKind::Busy);
    return {};
}

Status saveFolderList(const QString& folderDir, const std::vector<ListRow>& rows, ModCrypt& crypt,
                      const QString& password) {
    if (const Status settled = settleBeforeWrite(folderDir); !settled)
        return settled;
    const QString path = linksFilePath(folderDir);
    if (rows.empty()) {
        // Removing a link removes the link, never what it points to.
        if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT)
            return Status::failure(QStringLiteral("%1: %2").arg(path, systemError(errno)));
        return {};
    }
    for (size_t i = 0; i < rows.size(); ++i)
        if (!rows[i].passwordCipher())
            return Status::failure(
                QStringLiteral("Row %1 has a malformed key; nothing was saved").arg(i + 1));

    CryptScope scope(crypt);
    return writeFileAtomicWith(
        path, [&](QIODevice& file) { return writeRows(file, rows, crypt, password); });
}

Status writeRows(QIODevice& file, const std::vector<ListRow>& rows, ModCrypt& crypt,
                 const QString& password) {
    for (size_t i = 0; i < rows.size(); ++i)
        if (!rows[i].passwordCipher())
            return Status::failure(
                QStringLiteral("Row %1 has a malformed key; nothing was saved").arg(i + 1));
    // Encoded and written in chunks, so a large folder is never held twice in memory.
    CryptScope scope(crypt);
    QByteArray chunk;
    for (size_t done = 0; done < rows.size();) {
        const size_t n = std::min<size_t>(kChunkRecords, rows.size() - done);
        chunk.resize(qsizetype(n) * kSize);
        for (size_t k = 0; k < n; ++k)
            if (!encodeLinksRecordInto(chunk.data() + k * kSize, rows[done + k].toRecord(), crypt,
                                       password))
                return Status::failure(QStringLiteral("The cipher service was not ready"));
        if (const Status written = writeAll(file, chunk); !written)
            return written;
        done += n;
    }
    return Status();
}

Status writeRecordAt(const QString& folderDir, int recordNo, const LinksRecord& record,
                     ModCrypt& crypt, const QString& password) {
    QByteArray bytes;
    {
        CryptScope scope(crypt);
        bytes = encodeLinksRecord(record, crypt, password);
    }
    if (bytes.isEmpty())
        return Status::failure(QStringLiteral("The cipher service was not ready"));
    return writeInPlace(folderDir, recordNo, bytes);
}

Status writeTitleAt(const QString& folderDir, int recordNo, const QString& title, ModCrypt& crypt,
                    const QString& password) {
    QByteArray field(LinksRecord::kTitleWidth, ' ');
    bool ok = false;
    {
        CryptScope scope(crypt);
        ok = encodeTitleField(field.data(), title, crypt, password);
    }
    if (!ok)
        return Status::failure(QStringLiteral("The cipher service was not ready"));
    return writeInPlace(folderDir, recordNo, field);
}

Status appendRecord(const QString& folderDir, const LinksRecord& record, ModCrypt& crypt,
                    const QString& password) {
    QByteArray bytes;
    {
        CryptScope scope(crypt);
        bytes = encodeLinksRecord(record, crypt, password);
    }
    if (bytes.isEmpty())
        return Status::failure(QStringLiteral("The cipher service was not ready"));
    if (const Status settled = settleBeforeWrite(folderDir); !settled)
        return settled;

    const QString path = linksFilePath(folderDir);
    if (linksFileState(path) == ENOENT)
        return writeFileAtomic(path, bytes); // a new file, owner-only
    auto opened = openRegularFile(path, true);
    if (!opened)
        return Status::failure(opened.error());
    const FdCloser fd{*opened};
    struct stat st {};
    if (::fstat(fd.fd, &st) != 0)
        return Status::failure(systemError(errno));
    const qint64 size = st.st_size;
    if (size % kSize != 0)
        return Status::failure(QStringLiteral("The links file ends in %1 bytes that are not a "
                                              "whole record; nothing was added")
                                   .arg(size % kSize));
    Status written = pwriteAll(fd.fd, bytes.constData(), bytes.size(), size);
    if (written && ::fsync(fd.fd) != 0) {
        const int e = errno;
        written = Status::failure(systemError(e), errorKindOf(e));
    }
    if (!written)
        (void)::ftruncate(fd.fd, size); // keep the file a whole number of records
    return written;
}

} // namespace vqx
