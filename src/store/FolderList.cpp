#include "store/FolderList.h"

#include "base/Module1.h"
#include "crypto/Ansi.h"
#include "crypto/ModCrypt.h"
#include "fs/FileIo.h"
#include "fs/Paths.h"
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

// The rest of an open file from its start into a buffer this thread keeps for its next load
// (a fresh buffer the size of a large folder costs more to fault in than opening its records).
// It holds sealed bytes only. The result points into it until the next call.
Result<QByteArray> readWholeFile(int fd, qint64 expected, const QString& path) {
    static thread_local QByteArray buffer;
    qint64 size = 0;
    for (qint64 want = std::max<qint64>(expected, 1);;) {
        if (buffer.size() < want + 1) // one byte more: a file that grew is read whole
            buffer.resize(qsizetype(want + 1));
        const ssize_t n =
            ::pread(fd, buffer.data() + size, size_t(buffer.size() - size), off_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Result<QByteArray>::failure(
                QStringLiteral("%1: %2").arg(path, systemError(errno)));
        if (n == 0)
            break;
        size += n;
        if (size == buffer.size())
            want = size * 2;
    }
    return QByteArray::fromRawData(buffer.constData(), qsizetype(size));
}

// A strong links file read through `reader` a few records at a time, in a small buffer this
// thread keeps: each record is opened while its bytes are in the cache, and a sound file is
// never held whole. Anything else (damage, records out of order, bytes left over) has the file
// read again whole for the reader to judge. An empty file gives `empty`.
struct StrongRead {
    StrongLinksOpen opened;
    bool empty = false;
};
Result<StrongRead> readStrongLinks(const QString& path, StrongLinksReader& reader,
                                   const std::function<void(qint64)>& expect) {
    static thread_local QByteArray chunk; // sealed bytes only
    auto opened = openRegularFile(path, false);
    if (!opened)
        return Result<StrongRead>::failure(opened.error());
    const FdCloser fd{*opened};
    struct stat st {};
    if (::fstat(fd.fd, &st) != 0)
        return Result<StrongRead>::failure(QStringLiteral("%1: %2").arg(path, systemError(errno)));
    expect(qint64(st.st_size));
    constexpr qint64 kStep = StrongLinks::kHeaderSize + kChunkRecords * StrongLinks::kRecordSize;
    if (chunk.size() < kStep)
        chunk.resize(kStep);
    qint64 held = 0, total = 0;
    bool ended = false;
    while (reader.inOrder() && held < chunk.size()) {
        const ssize_t n = ::read(fd.fd, chunk.data() + held, size_t(chunk.size() - held));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Result<StrongRead>::failure(
                QStringLiteral("%1: %2").arg(path, systemError(errno)));
        if (n == 0) {
            ended = true;
            break;
        }
        held += n;
        total += n;
        const qint64 used = reader.advance(chunk.constData(), held);
        std::memmove(chunk.data(), chunk.constData() + used, size_t(held - used));
        held -= used;
    }
    StrongRead r;
    if (ended && total == 0) {
        r.empty = true;
        return r;
    }
    if (auto whole = reader.whole(); whole && ended && held == 0) {
        r.opened = std::move(*whole);
        return r;
    }
    auto bytes = readWholeFile(fd.fd, qint64(st.st_size), path);
    if (!bytes)
        return Result<StrongRead>::failure(bytes.error());
    r.empty = bytes->isEmpty();
    if (!r.empty)
        r.opened = reader.finish(*bytes);
    return r;
}

// The sink that makes a strong record into a LinksRecord with its password in memory form.
// With `rows` (the rows loaded so far), names equal to the last row's are shared with it.
StrongRecordSink strongFolderSink(ModCrypt& crypt,
                                  const std::function<void(quint32, LinksRecord&&)>& each,
                                  const std::vector<ListRow>* rows = nullptr) {
    return [&crypt, each, rows](quint32 index, const char* record) {
        std::array<const QString*, 4> names{};
        if (rows && !rows->empty())
            for (int i = 0; i < 4; ++i)
                names[size_t(i)] = &rows->back().sub[size_t(4 + i)];
        const std::array<const QString*, 4>* same = names[0] ? &names : nullptr;
        using namespace links_layout;
        // Most passwords are ASCII: their memory form is made straight from the record's bytes.
        const PrefixedSpan span = ReadPrefixedSpan(record + kPasswordAt, kPasswordWidth);
        const char* pw = record + kPasswordAt + 9;
        if (!span.damaged && std::all_of(pw, pw + span.length, [](char c) {
                return (static_cast<unsigned char>(c) & 0x80) == 0;
            })) {
            LinksRecord r = decodeStrongRecord(record, nullptr, same);
            r.passwordCipher = crypt.encryptAscii(pw, span.length);
            each(index, std::move(r));
            return;
        }
        QString password;
        LinksRecord r = decodeStrongRecord(record, &password, same);
        r.passwordCipher = crypt.CryptStr(password, QString(), true);
        wipe(password);
        each(index, std::move(r));
    };
}

// The folder's rows as a strong load gives them: keyed 1..n in index order.
void loadStrong(const QString& path, ModCrypt& crypt, bool hideUsernames, LoadResult& res) {
    CryptScope scope(crypt);
    QString number; // one buffer for every row's key number (the row copies it into its key)
    const auto toRow = [&](quint32, LinksRecord&& r) {
        const int n = int(res.rows.size()) + 1;
        for (const QString& d : std::as_const(r.damage))
            res.skipped << QStringLiteral("record %1: %2").arg(n).arg(d);
        number.setNum(n);
        res.rows.push_back(rowFromRecord(std::move(r), number, hideUsernames));
    };
    StrongLinksReader reader(crypt.strongKey(), crypt.strongInfo(),
                             strongFolderSink(crypt, toRow, &res.rows));
    auto read = readStrongLinks(path, reader, [&](qint64 size) {
        res.rows.reserve(size_t(
            std::max<qint64>(0, (size - StrongLinks::kHeaderSize) / StrongLinks::kRecordSize)));
    });
    if (!read) { // nothing of a file that could not be read whole
        res.readError = true;
        res.error = read.error();
        res.rows.clear();
        res.skipped.clear();
        return;
    }
    if (read->empty) {
        ::unlink(QFile::encodeName(path).constData()); // an empty folder has no links file
        return;
    }
    const StrongLinksOpen& opened = read->opened;
    if (!opened.ok()) {
        res.readError = true;
        res.error = QStringLiteral("%1: %2").arg(path, strongFatalText(opened));
        res.rows.clear();
        res.skipped.clear();
        return;
    }
    for (const StrongDamage& d : opened.damage)
        res.skipped << d.text();
}

// A strong folder's file rewritten whole with one record changed, replaced or added: the
// strong form has no record that can be written in place. A damaged file is refused (the
// records it lost would go for good).
Status rewriteStrong(const QString& folderDir, ModCrypt& crypt,
                     const std::function<Status(std::vector<ListRow>&)>& change) {
    LoadResult list = loadFolderList(folderDir, crypt, QString(), false);
    if (list.readError)
        return Status::failure(list.error);
    if (list.damaged())
        return Status::failure(QStringLiteral("The links file is damaged (%1); nothing was "
                                              "written")
                                   .arg(list.skipped.join(QStringLiteral("; "))));
    if (const Status s = change(list.rows); !s)
        return s;
    return saveFolderList(folderDir, list.rows, crypt, QString());
}

} // namespace

Result<QByteArray> encodeStrongFolder(size_t count,
                                      const std::function<LinksRecord(size_t)>& record,
                                      ModCrypt& crypt) {
    if (!crypt.strong() || crypt.strongKey().empty())
        return Result<QByteArray>::failure(QStringLiteral("The store key is not held"));
    CryptScope scope(crypt);
    QString failed;
    auto bytes = encodeStrongLinks(
        quint32(count),
        [&](quint32 i, char* out) {
            LinksRecord r = record(i);
            QString password = crypt.CryptStr(r.passwordCipher, QString(), false);
            if (password.isEmpty() && !r.passwordCipher.isEmpty()) {
                failed = QStringLiteral("Record %1's password is not held in this store's "
                                        "key; nothing was saved")
                             .arg(i + 1);
                return false;
            }
            const bool ok = encodeStrongRecord(out, r, password);
            wipe(password);
            // r.passwordCipher shares the caller's text (wiping works in place, shared or
            // not), which the caller may seal again: it is the caller's to wipe.
            return ok;
        },
        crypt.strongKey(), crypt.strongInfo());
    if (!bytes && !failed.isEmpty())
        return Result<QByteArray>::failure(failed);
    return bytes;
}

StrongLinksOpen decodeStrongFolder(const QByteArray& file, ModCrypt& crypt,
                                   const std::function<void(quint32, LinksRecord&&)>& each) {
    CryptScope scope(crypt);
    return decodeStrongLinks(file, crypt.strongKey(), crypt.strongInfo(),
                             strongFolderSink(crypt, each));
}

QString strongFatalText(const StrongLinksOpen& opened) {
    if (!opened.error.isEmpty())
        return opened.error;
    switch (opened.fatal) {
    case StrongLinksOpen::Fatal::NotStrong:
        return QStringLiteral("the file is not in the strong form, but the store is");
    case StrongLinksOpen::Fatal::Unsupported:
        return QStringLiteral("the file is of a later version of the strong form");
    case StrongLinksOpen::Fatal::AnotherStore:
        return QStringLiteral("the file belongs to another store");
    case StrongLinksOpen::Fatal::NoKey:
        return QStringLiteral("the store key is not held");
    case StrongLinksOpen::Fatal::None:
        break;
    }
    return {};
}

QString keyFilePath(const QString& dataRoot) {
    return joinPath(dataRoot, kKeyFileName);
}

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
    if (crypt.strong()) {
        loadStrong(path, crypt, hideUsernames, res);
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
    return unfinishedRefusal(settleDecidedChanges(QFileInfo(dir).absolutePath()));
}

Status unfinishedRefusal(const Status& settled) {
    if (settled)
        return {};
    return Status::failure(QStringLiteral("An earlier change of the store is not finished, so "
                                          "nothing is written until it is: %1")
                               .arg(settled.error()),
                           ErrorKind::Busy);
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
    // writeRows checks the rows and encodes either form; a failure removes the new file and
    // leaves the old one.
    return writeFileAtomicWith(
        path, [&](QIODevice& file) { return writeRows(file, rows, crypt, password); });
}

Status writeRows(QIODevice& file, const std::vector<ListRow>& rows, ModCrypt& crypt,
                 const QString& password) {
    for (size_t i = 0; i < rows.size(); ++i)
        if (!rows[i].passwordCipher())
            return Status::failure(
                QStringLiteral("Row %1 has a malformed key; nothing was saved").arg(i + 1));
    CryptScope scope(crypt);
    if (crypt.strong()) {
        auto bytes = encodeStrongFolder(
            rows.size(), [&rows](size_t i) { return rows[i].toRecord(); }, crypt);
        if (!bytes)
            return Status::failure(bytes.error());
        return writeAll(file, *bytes);
    }
    // Encoded and written in chunks, so a large folder is never held twice in memory.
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
    if (crypt.strong())
        return rewriteStrong(folderDir, crypt, [&](std::vector<ListRow>& rows) {
            if (recordNo < 1 || size_t(recordNo) > rows.size())
                return Status::failure(QStringLiteral("The links file has no record %1 (it "
                                                      "holds %2)")
                                           .arg(recordNo)
                                           .arg(rows.size()));
            rows[size_t(recordNo - 1)] = rowFromRecord(record, QString::number(recordNo), false);
            return Status();
        });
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
    if (crypt.strong())
        return rewriteStrong(folderDir, crypt, [&](std::vector<ListRow>& rows) {
            if (recordNo < 1 || size_t(recordNo) > rows.size())
                return Status::failure(QStringLiteral("The links file has no record %1 (it "
                                                      "holds %2)")
                                           .arg(recordNo)
                                           .arg(rows.size()));
            rows[size_t(recordNo - 1)].text = title;
            return Status();
        });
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
    if (crypt.strong())
        return rewriteStrong(folderDir, crypt, [&](std::vector<ListRow>& rows) {
            rows.push_back(rowFromRecord(record, QString::number(rows.size() + 1), false));
            return Status();
        });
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
