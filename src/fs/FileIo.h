#pragma once

#include "fs/Result.h"

#include <QByteArray>
#include <QLockFile>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QIODevice;

namespace vqx {

// How a read treats a link at the path itself. Files of the store are never read through a
// link; a file the user names on a command line, or one installed beside the program, may be.
enum class Links { Refuse, Follow };

// Writes the whole file next to its target, checks every write, the flush, the sync and the
// close, and only then replaces the target in one step (the directory is synced too). A
// failure removes the new file, leaves the old one byte-identical and reports the system's
// reason ("No space left on device"). New files are readable by their owner only. A link at
// the target is replaced, never written through.
Status writeFileAtomic(const QString& path, const QByteArray& bytes);
// The same for content written in parts: `fill` writes to the device (with writeAll) and
// returns a failure to abandon the file, leaving the old one in place.
Status writeFileAtomicWith(const QString& path, const std::function<Status(QIODevice&)>& fill);
// Writes all bytes to the device or returns its error.
Status writeAll(QIODevice& device, const QByteArray& bytes);

// Copies a file the same way (the destination is replaced only when the copy is complete).
// The source is read as readWholeFile reads it.
Status copyFileAtomic(const QString& from, const QString& to, Links fromLinks = Links::Refuse);

// Reads a regular file whole. Anything else (a FIFO, a device, a directory, a link unless
// allowed) is refused without blocking, with a message that says what is in the way. With a
// limit, reads at most that many bytes from the start.
Result<QByteArray> readWholeFile(const QString& path, Links links = Links::Refuse,
                                 qint64 limit = -1);

// Opens a regular file of the store for reading or for in-place writing: never through a link
// at the path, never blocking on a FIFO, nothing but a regular file. Returns the descriptor
// (owned by the caller) or the reason.
Result<int> openRegularFile(const QString& path, bool forWriting);

// The system's text for an errno value ("No space left on device").
QString systemError(int errnum);

// Syncs a directory so that a rename or a new entry in it survives a power cut. A file system
// that cannot sync directories (EINVAL, EROFS) is not a failure; a directory that cannot be
// opened, or an I/O error, is.
Status syncDirectory(const QString& dir);

// QLockFile::tryLock(0) for the store's lock (stale lock time 0: a lock whose process has ended
// is free). A lock file that names no holder (its writer was killed between making it and
// writing into it) would refuse every later run for ever: one that still names none a moment
// later, and that no process holds, is removed and the lock taken.
bool tryStoreLock(QLockFile& lock);

// Creates the directory (and its parents) readable by its owner only.
Status makeOwnerDir(const QString& path);

// Exists as anything, a dangling link included (the name is taken).
bool present(const QString& path);
// A real directory, not a link to one.
bool isRealDir(const QString& path);

// Renames without replacing anything at `to`. Where the file system cannot promise that
// (EINVAL, ENOSYS), a name already there is refused first and a plain rename is used. Returns 0
// or the errno value (EEXIST when the name is taken).
int renameNoReplace(const QString& from, const QString& to);

// True when `path` lies below `root`, or is `root` when `allowRoot`. The directories above the
// last component are resolved; the component itself is not, so a link inside the root counts
// as inside.
bool isInsideRoot(const QString& root, const QString& path, bool allowRoot);
// `path` is `dir` or lies below it, by name only (both made absolute and cleaned; no link is
// resolved), for places that may not exist yet.
bool atOrBelow(const QString& path, const QString& dir);

// Replaces several files together: all or none. Each new content is first written (checked and
// synced) beside its target; then the journal records the switch, the files are renamed into
// place, and the journal is removed. A process killed at any point leaves either the old files
// with a journal saying "not yet" (completePendingSwitch removes the new ones) or a journal
// saying "switch" (completePendingSwitch finishes the renames). Each target's directory must
// exist when it is staged.
class FileSwitch {
public:
    explicit FileSwitch(QString journalPath);
    ~FileSwitch(); // abandons a switch that was not committed
    FileSwitch(const FileSwitch&) = delete;
    FileSwitch& operator=(const FileSwitch&) = delete;

    // Records the targets of the switch in the journal in one write (optional: stage records a
    // target it has not seen, but one journal write per target costs time with many files).
    Status declare(const QStringList& targets);
    // Writes the new content of `target` beside it. The first call records the journal.
    Status stage(const QString& target, const std::function<Status(QIODevice&)>& fill);
    Status stage(const QString& target, const QByteArray& bytes);
    // Marks the journal for switching, then renames every staged file into place. When a rename
    // fails after the mark the change is decided but unfinished: the journal stays and the next
    // settle completes it.
    Commit commit();
    // Removes the staged files and the journal; the old files stay as they were.
    void abandon();

    // The targets staged so far.
    const QStringList& targets() const { return targets_; }

private:
    Status writeJournal(bool switching);

    QString journalPath_;
    QStringList targets_;
    bool journalWritten_ = false;
    bool done_ = false;
};

// Where a file's new content is written before it replaces the file: beside it, hidden. The
// longest path a write of `target` uses.
QString stagedPath(const QString& target);

// True while a FileSwitch of this process owns the journal (staging, not yet over): such a
// journal is not left over and must not be settled under it.
bool switchUnderWay(const QString& journalPath);

// A journal is on disk, or the temporary file of its first write (killed while it was written).
bool journalPending(const QString& journalPath);

// The name of the journal in the application-data directory.
QString switchJournalPath(const QString& appDataDir);
// Brings a switch that a killed process left behind to an end: finished when it was marked for
// switching, undone otherwise. Nothing to do when there is no journal. Describes what it did in
// `done` (empty when nothing).
Status completePendingSwitch(const QString& journalPath, QString* done = nullptr);

} // namespace vqx
