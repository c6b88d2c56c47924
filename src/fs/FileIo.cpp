#include "fs/FileIo.h"

#include "fs/SetSwap.h"
#include "fs/StoreNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QLockFile>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vqx {

namespace {

QByteArray nativePath(const QString& path) {
    return QFile::encodeName(path);
}

// Closes a descriptor unless released.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

// A write-only device over a descriptor that passes every write straight to the system and
// remembers the first failure with its reason. Nothing is buffered, so there is no final
// flush that could fail unseen.
class FdWriter : public QIODevice {
public:
    explicit FdWriter(int fd) : fd_(fd) { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }
    int failure() const { return errno_; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 len) override {
        if (errno_ != 0)
            return -1;
        qint64 done = 0;
        while (done < len) {
            const ssize_t n = ::write(fd_, data + done, size_t(len - done));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                errno_ = errno;
                setErrorString(systemError(errno_));
                return -1;
            }
            if (n == 0) { // no progress and no reason: treat as a full device
                errno_ = ENOSPC;
                setErrorString(systemError(errno_));
                return -1;
            }
            done += n;
        }
        return done;
    }

private:
    int fd_;
    int errno_ = 0;
};

QString pathError(const QString& path, int errnum) {
    return QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), systemError(errnum));
}

Status syncDirectoryOf(const QString& path) {
    return syncDirectory(QFileInfo(path).absolutePath());
}

// "cannot write /x/.VelURL.dab.new: No space left on device": which step of which file failed,
// and why.
Status stepFailure(const char* step, const QString& path, int errnum) {
    return Status::failure(
        QStringLiteral("cannot %1 %2: %3")
            .arg(QLatin1String(step), QDir::toNativeSeparators(path), systemError(errnum)),
        errorKindOf(errnum));
}

// Writes a new file at `path` (which must not exist; an old leftover is removed first),
// checking every step, syncing it before it is closed. The file is removed on failure.
Status writeNewFile(const QString& path, const std::function<Status(QIODevice&)>& fill) {
    const QByteArray native = nativePath(path);
    ::unlink(native.constData()); // a leftover of an earlier, interrupted write
    Fd fd(::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.get() < 0)
        return stepFailure("create", path, errno);
    Status result;
    {
        FdWriter device(fd.get());
        result = fill(device);
        if (device.failure() != 0)
            result = stepFailure("write", path, device.failure());
    }
    if (result && ::fsync(fd.get()) != 0)
        result = stepFailure("sync", path, errno);
    if (::close(fd.release()) != 0 && result)
        result = stepFailure("close", path, errno);
    if (!result)
        ::unlink(native.constData());
    return result;
}

Status renameInto(const QString& from, const QString& to) {
    if (::rename(nativePath(from).constData(), nativePath(to).constData()) != 0)
        return Status::failure(pathError(to, errno));
    return {};
}

constexpr char kJournalMagic[] = "VQX-SWITCH 1";

} // namespace

Status syncDirectory(const QString& dir) {
    const int fd = ::open(nativePath(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A directory that cannot be opened cannot be synced: what was renamed in it may be lost.
    if (fd < 0)
        return Status::failure(pathError(dir, errno));
    Status result;
    if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS)
        result = Status::failure(pathError(dir, errno));
    ::close(fd);
    return result;
}

QString stagedPath(const QString& target) {
    const QFileInfo fi(target);
    return QDir(fi.path()).filePath(QStringLiteral(".") + fi.fileName() + QStringLiteral(".new"));
}

QString systemError(int errnum) {
    return QString::fromLocal8Bit(std::strerror(errnum));
}

Status writeAll(QIODevice& device, const QByteArray& bytes) {
    if (device.write(bytes) != bytes.size())
        return Status::failure(device.errorString().isEmpty() ? QStringLiteral("write failed")
                                                              : device.errorString());
    return {};
}

Status writeFileAtomicWith(const QString& path, const std::function<Status(QIODevice&)>& fill) {
    const QString staged = stagedPath(path);
    if (const Status written = writeNewFile(staged, fill); !written)
        return written;
    if (const Status renamed = renameInto(staged, path); !renamed) {
        ::unlink(nativePath(staged).constData());
        return renamed;
    }
    return syncDirectoryOf(path);
}

Status writeFileAtomic(const QString& path, const QByteArray& bytes) {
    return writeFileAtomicWith(path,
                               [&bytes](QIODevice& device) { return writeAll(device, bytes); });
}

Result<int> openRegularFile(const QString& path, bool forWriting) {
    const QByteArray native = nativePath(path);
    // Looked at before it is opened: opening a device can have effects of its own.
    struct stat before {};
    if (::lstat(native.constData(), &before) == 0) {
        if (S_ISLNK(before.st_mode))
            return Result<int>::failure(QStringLiteral("%1 is a symbolic link; the store's files "
                                                       "are never read or written through one")
                                            .arg(QDir::toNativeSeparators(path)));
        if (!S_ISREG(before.st_mode))
            return Result<int>::failure(
                QStringLiteral("%1 is not a regular file").arg(QDir::toNativeSeparators(path)));
    }
    // Non-blocking, so that a FIFO in the way fails here instead of waiting for a writer.
    const int flags =
        (forWriting ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    Fd fd(::open(native.constData(), flags));
    if (fd.get() < 0) {
        const int err = errno;
        if (err == ELOOP)
            return Result<int>::failure(QStringLiteral("%1 is a symbolic link; the store's files "
                                                       "are never read or written through one")
                                            .arg(QDir::toNativeSeparators(path)));
        return Result<int>::failure(pathError(path, err));
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return Result<int>::failure(pathError(path, errno));
    if (!S_ISREG(st.st_mode))
        return Result<int>::failure(
            QStringLiteral("%1 is not a regular file").arg(QDir::toNativeSeparators(path)));
    // Reads and writes of a regular file may block as usual.
    const int fl = ::fcntl(fd.get(), F_GETFL);
    if (fl >= 0)
        ::fcntl(fd.get(), F_SETFL, fl & ~O_NONBLOCK);
    return fd.release();
}

Result<QByteArray> readWholeFile(const QString& path, Links links, qint64 limit) {
    QString opened = path;
    if (links == Links::Follow && QFileInfo(path).isSymLink()) {
        opened = QFileInfo(path).canonicalFilePath();
        if (opened.isEmpty())
            return Result<QByteArray>::failure(
                QStringLiteral("%1 is a link to a file that does not exist")
                    .arg(QDir::toNativeSeparators(path)));
    }
    auto fdResult = openRegularFile(opened, false);
    if (!fdResult)
        return Result<QByteArray>::failure(fdResult.error());
    Fd fd(*fdResult);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return Result<QByteArray>::failure(pathError(path, errno));
    QByteArray data;
    const qint64 want = limit < 0 ? qint64(st.st_size) : std::min<qint64>(limit, st.st_size);
    data.reserve(qsizetype(want));
    char buffer[65536];
    for (;;) {
        size_t chunk = sizeof buffer;
        if (limit >= 0)
            chunk = std::min<size_t>(chunk, size_t(limit - data.size()));
        if (chunk == 0)
            break;
        const ssize_t n = ::read(fd.get(), buffer, chunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return Result<QByteArray>::failure(pathError(path, errno));
        }
        if (n == 0)
            break;
        data.append(buffer, n);
    }
    return data;
}

Status copyFileAtomic(const QString& from, const QString& to, Links fromLinks) {
    auto data = readWholeFile(from, fromLinks);
    if (!data)
        return Status::failure(data.error());
    return writeFileAtomic(to, *data);
}

Status makeOwnerDir(const QString& path) {
    const QFileInfo info(path);
    if (info.isSymLink())
        return Status::failure(
            QStringLiteral("%1 is a symbolic link").arg(QDir::toNativeSeparators(path)));
    if (info.isDir())
        return {};
    if (info.exists())
        return Status::failure(QStringLiteral("%1 exists and is not a directory").arg(path));
    // One level at a time, so that every new directory is its owner's only.
    const QString parent = info.absolutePath();
    if (parent != info.absoluteFilePath() && !QFileInfo(parent).isDir())
        if (const Status made = makeOwnerDir(parent); !made)
            return made;
    if (::mkdir(nativePath(path).constData(), 0700) != 0 && errno != EEXIST)
        return Status::failure(pathError(path, errno));
    return {};
}

// --- switching several files ------------------------------------------------------------

QString switchJournalPath(const QString& appDataDir) {
    return QDir(appDataDir).filePath(kSwitchJournalName);
}

namespace {
// The journals that a FileSwitch of this process is staging (the window runs one thread).
QStringList& liveJournals() {
    static QStringList live;
    return live;
}
} // namespace

bool switchUnderWay(const QString& journalPath) {
    return liveJournals().contains(QFileInfo(journalPath).absoluteFilePath());
}

FileSwitch::FileSwitch(QString journalPath) : journalPath_(std::move(journalPath)) {}

FileSwitch::~FileSwitch() {
    if (!done_)
        abandon();
    liveJournals().removeOne(QFileInfo(journalPath_).absoluteFilePath());
}

// The journal: a first line, "stage" or "switch", then one target path per line (UTF-8),
// relative to the journal's directory, so that the data directory can be settled when it is
// reached by another path (a renamed folder, a stick mounted elsewhere).
Status FileSwitch::writeJournal(bool switching) {
    if (!journalWritten_) {
        // A journal already there is a change of its own: overwriting it would drop that change
        // (and a later undo would unlink its staged files). It is settled first, or refused.
        const QString absolute = QFileInfo(journalPath_).absoluteFilePath();
        if (switchUnderWay(absolute))
            return Status::failure(QStringLiteral("another change of the store is under way (%1)")
                                       .arg(QDir::toNativeSeparators(journalPath_)));
        Status settled = completePendingSwitch(journalPath_);
        // A whole-set swap decided in the same directory would replace what this writes.
        const QString base = QFileInfo(absolute).absolutePath();
        if (settled && QFileInfo::exists(swapJournalPath(base)))
            settled = completePendingSwap(base);
        if (!settled)
            return Status::failure(
                QStringLiteral("an earlier change of the store is not finished and cannot be "
                               "finished now: %1")
                    .arg(settled.error()));
    }
    QByteArray text = QByteArray(kJournalMagic) + '\n' + (switching ? "switch" : "stage") + '\n';
    const QDir home(QFileInfo(journalPath_).absolutePath());
    for (const QString& t : targets_) {
        const QString relative = home.relativeFilePath(t);
        // Anything outside stays absolute, and a settle refuses it as before.
        text += (relative.startsWith(QLatin1String("../")) ? t : relative).toUtf8() + '\n';
    }
    if (const Status written = writeFileAtomic(journalPath_, text); !written)
        return written;
    if (!switching && !switchUnderWay(journalPath_))
        liveJournals() << QFileInfo(journalPath_).absoluteFilePath();
    return {};
}

Status FileSwitch::declare(const QStringList& targets) {
    if (done_)
        return Status::failure(QStringLiteral("the switch is already over"));
    const qsizetype before = targets_.size();
    for (const QString& target : targets) {
        if (target.contains(QLatin1Char('\n')))
            return Status::failure(QStringLiteral("a file name holds a line break"));
        const QString absolute = QFileInfo(target).absoluteFilePath();
        if (!targets_.contains(absolute))
            targets_ << absolute;
    }
    if (targets_.size() == before)
        return {};
    if (const Status recorded = writeJournal(false); !recorded) {
        targets_.resize(before);
        return recorded;
    }
    journalWritten_ = true;
    return {};
}

Status FileSwitch::stage(const QString& target, const std::function<Status(QIODevice&)>& fill) {
    if (done_)
        return Status::failure(QStringLiteral("the switch is already over"));
    if (target.contains(QLatin1Char('\n')))
        return Status::failure(QStringLiteral("a file name holds a line break"));
    const QString absolute = QFileInfo(target).absoluteFilePath();
    if (!targets_.contains(absolute)) {
        targets_ << absolute;
        // Recorded before the staged file exists, so a kill right after leaves nothing
        // unaccounted for.
        if (const Status recorded = writeJournal(false); !recorded) {
            targets_.removeLast();
            return recorded;
        }
        journalWritten_ = true;
    }
    const QString staged = stagedPath(absolute);
    if (const Status written = writeNewFile(staged, fill); !written)
        return written;
    // The new name must be on disk before the journal says "switch", or a power cut could
    // leave a switch that finds this file missing and keeps the old one.
    return syncDirectoryOf(staged);
}

Status FileSwitch::stage(const QString& target, const QByteArray& bytes) {
    return stage(target, [&bytes](QIODevice& device) { return writeAll(device, bytes); });
}

Commit FileSwitch::commit() {
    if (done_)
        return Status::failure(QStringLiteral("the switch is already over"));
    if (targets_.isEmpty()) {
        done_ = true;
        return Commit();
    }
    if (const Status marked = writeJournal(true); !marked) {
        abandon();
        return marked;
    }
    // From here the switch is decided: a kill is finished by the next start.
    done_ = true;
    liveJournals().removeOne(QFileInfo(journalPath_).absoluteFilePath());
    QString dummy;
    if (const Status finished = completePendingSwitch(journalPath_, &dummy); !finished)
        return Commit::unfinished(finished.error(), finished.kind());
    return Commit();
}

void FileSwitch::abandon() {
    for (const QString& t : targets_)
        ::unlink(nativePath(stagedPath(t)).constData());
    if (journalWritten_)
        ::unlink(nativePath(journalPath_).constData());
    targets_.clear();
    journalWritten_ = false;
    done_ = true;
    liveJournals().removeOne(QFileInfo(journalPath_).absoluteFilePath());
}

Status completePendingSwitch(const QString& journalPath, QString* done) {
    const QFileInfo fi(journalPath);
    if (!fi.exists() && !fi.isSymLink()) {
        // A kill while the first journal was written leaves only its temporary file: the
        // change had not begun, so that file is all there is to remove.
        const QByteArray cutShort = nativePath(stagedPath(journalPath));
        struct stat st {};
        if (::lstat(cutShort.constData(), &st) == 0 && S_ISREG(st.st_mode)) {
            if (::unlink(cutShort.constData()) != 0 && errno != ENOENT)
                return Status::failure(pathError(stagedPath(journalPath), errno));
            return syncDirectoryOf(journalPath);
        }
        return {};
    }
    auto text = readWholeFile(journalPath);
    if (!text)
        return Status::failure(text.error());
    const QList<QByteArray> lines = text->split('\n');
    if (lines.size() < 2 || lines[0] != kJournalMagic)
        return Status::failure(
            QStringLiteral("%1 is not a journal of this program; it was left as it is")
                .arg(QDir::toNativeSeparators(journalPath)));
    const bool switching = lines[1] == "switch";
    // Only files below the journal's own directory take part in a switch: a journal that
    // names anything else was not written by this program and is left alone. Targets are
    // relative to that directory; journals of earlier versions name them in full.
    const QString inside = fi.absolutePath() + QLatin1Char('/');
    QStringList targets;
    for (qsizetype k = 2; k < lines.size(); ++k) {
        if (lines[k].isEmpty())
            continue;
        const QString named = QString::fromUtf8(lines[k]);
        const bool relative = QDir::isRelativePath(named);
        const QString t = relative ? inside + named : named;
        if (!QDir::cleanPath(t).startsWith(inside) || QDir::cleanPath(t) != t ||
            (relative && QDir::cleanPath(named) != named))
            return Status::failure(
                QStringLiteral("%1 names %2, outside its directory; it was left as it is")
                    .arg(QDir::toNativeSeparators(journalPath), QDir::toNativeSeparators(t)));
        targets << t;
    }

    for (const QString& t : targets) {
        const QString staged = stagedPath(t);
        struct stat st {};
        if (::lstat(nativePath(staged).constData(), &st) != 0 || !S_ISREG(st.st_mode))
            continue; // renamed before the kill, or never written
        if (switching) {
            if (const Status renamed = renameInto(staged, t); !renamed)
                return renamed; // the journal stays; the next run tries again
            if (const Status synced = syncDirectoryOf(t); !synced)
                return synced;
        } else {
            ::unlink(nativePath(staged).constData());
        }
    }
    if (::unlink(nativePath(journalPath).constData()) != 0 && errno != ENOENT)
        return Status::failure(pathError(journalPath, errno));
    ::unlink(nativePath(stagedPath(journalPath)).constData()); // a journal write cut short
    if (const Status synced = syncDirectoryOf(journalPath); !synced)
        return synced;
    if (done)
        *done =
            switching
                ? QStringLiteral("finished an interrupted change of %1 file(s)").arg(targets.size())
                : QStringLiteral("undid an interrupted change of %1 file(s); the old "
                                 "files were kept")
                      .arg(targets.size());
    return {};
}

bool present(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

bool isRealDir(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

int renameNoReplace(const QString& from, const QString& to) {
    const QByteArray f = QFile::encodeName(from);
    const QByteArray t = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, f.constData(), AT_FDCWD, t.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    if (present(to))
        return EEXIST;
    return ::rename(f.constData(), t.constData()) == 0 ? 0 : errno;
}

bool isInsideRoot(const QString& root, const QString& path, bool allowRoot) {
    const QString rootCanon = QFileInfo(root).canonicalFilePath();
    if (rootCanon.isEmpty() || path.isEmpty())
        return false;
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (clean == QDir::cleanPath(QFileInfo(root).absoluteFilePath()))
        return allowRoot;
    // The directories above the last component are resolved; the component itself is not.
    const QFileInfo info(clean);
    const QString parentCanon = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (parentCanon.isEmpty())
        return false;
    const QString prefix =
        rootCanon.endsWith(QLatin1Char('/')) ? rootCanon : rootCanon + QLatin1Char('/');
    return parentCanon == rootCanon || parentCanon.startsWith(prefix);
}

bool atOrBelow(const QString& path, const QString& dir) {
    const QString p = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QString d = QDir::cleanPath(QFileInfo(dir).absoluteFilePath());
    return p == d || p.startsWith(d.endsWith(QLatin1Char('/')) ? d : d + QLatin1Char('/'));
}

bool journalPending(const QString& journalPath) {
    return present(journalPath) || present(stagedPath(journalPath));
}

namespace {

// True when the lock file names no holder and no process holds a native lock on it.
bool namesNoHolder(const QLockFile& lock) {
    qint64 pid = 0;
    QString host;
    QString app;
    if (lock.getLockInfo(&pid, &host, &app))
        return false;
    const int fd = ::open(QFile::encodeName(lock.fileName()).constData(),
                          O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false; // gone (taken again below) or unreadable: left alone
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return !held;
}

} // namespace

bool tryStoreLock(QLockFile& lock) {
    if (lock.tryLock(0))
        return true;
    if (lock.error() != QLockFile::LockFailedError || !namesNoHolder(lock))
        return false;
    // A writer that is making the file now fills it at once.
    QThread::msleep(200);
    if (!namesNoHolder(lock))
        return lock.tryLock(0);
    lock.removeStaleLockFile();
    return lock.tryLock(0);
}

ErrorKind errorKindOf(int errnum) {
    return errnum == ENOSPC || errnum == EDQUOT ? ErrorKind::NoSpace : ErrorKind::Io;
}

} // namespace vqx
