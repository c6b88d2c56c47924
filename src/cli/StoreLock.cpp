#include "cli/StoreLock.h"

#include "store/FolderStaging.h"
#include "store/MovedSets.h"
#include "store/Unpasted.h"

#include "backup/Settle.h"
#include "cli/Commands.h"
#include "fs/FileIo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace vqx::cli {

namespace {

// QLockFile says only that the lock file could not be made; the system's reason (and its
// kind, into `kind`) comes from making a file of about the same size beside it the same way.
QString creationFailure(const QString& lockPath, ErrorKind& kind) {
    const QString probe = lockPath + QStringLiteral(".probe-") + QString::number(::getpid());
    const QByteArray native = QFile::encodeName(probe);
    const int fd =
        ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        kind = errorKindOf(errno);
        return systemError(errno);
    }
    static const char content[] = "12345\nvellumark-cli\nlocalhost\n";
    int err = 0;
    const ssize_t n = ::write(fd, content, sizeof content - 1);
    if (n < 0)
        err = errno;
    else if (size_t(n) != sizeof content - 1)
        err = ENOSPC;
    if (err == 0 && ::fsync(fd) != 0)
        err = errno;
    if (::close(fd) != 0 && err == 0)
        err = errno;
    ::unlink(native.constData());
    kind = errorKindOf(err);
    return err != 0 ? systemError(err)
                    : QStringLiteral("the system gave no reason, and a second try succeeded");
}

} // namespace

QString storeLockPath(const AppPaths& paths) {
    return joinPath(paths.appDataDir, kInstanceLockName);
}

LockRefusal lockRefusal(const QLockFile& lock, const QString& lockPath) {
    if (lock.error() != QLockFile::LockFailedError) {
        LockRefusal out;
        out.message =
            QStringLiteral("cannot create the lock file %1: %2")
                .arg(QDir::toNativeSeparators(lockPath), creationFailure(lockPath, out.kind));
        return out;
    }
    qint64 pid = 0;
    QString host;
    QString app;
    if (!lock.getLockInfo(&pid, &host, &app))
        return {true,
                QStringLiteral("the store is locked (%1) by a process that cannot be named")
                    .arg(QDir::toNativeSeparators(lockPath)),
                QStringLiteral("; try again when it has ended")};
    // The lock names the holder's executable; a rebuilt one reads "name (deleted)".
    LockRefusal out{true, {}, QStringLiteral("; try again when it has ended")};
    if (app.startsWith(QLatin1String("vellumark-cli"))) {
        out.message =
            QStringLiteral("another vellumark-cli run (pid %1) is using the store").arg(pid);
    } else if (app.startsWith(QLatin1String("vellumark-qx"))) {
        out.message = QStringLiteral("the store is in use by Vellumark QX (pid %1)").arg(pid);
        out.advice = QStringLiteral("; close the program and try again");
    } else {
        out.message = QStringLiteral("the store is locked by %1 (pid %2)")
                          .arg(app.isEmpty() ? QStringLiteral("a program") : app)
                          .arg(pid);
    }
    if (!host.isEmpty() && host != QSysInfo::machineHostName())
        out.message += QStringLiteral(" on %1").arg(host);
    return out;
}

std::optional<int> settleStore(const AppPaths& paths, std::unique_ptr<QLockFile>* hold) {
    // A change cut short, or sets or a folder moved in the program and never pasted before it
    // ended: all are settled before the store is read, so nothing is missing from a listing.
    // A back-up killed between its renames too, in the back-up directory the window's setting
    // names: a restore would otherwise find no set there.
    const QString backupDir = settingsBackupDir(paths);
    const bool pending = interruptedChangePending(paths) || hasMovedSets(paths) ||
                         hasMovedFolder(paths) || backupSetPending(backupDir);
    // Reading needs no lock: the lock is taken only to finish a change someone left behind.
    if (!hold && !pending)
        return std::nullopt;

    const QString lockPath = storeLockPath(paths);
    auto lock = std::make_unique<QLockFile>(lockPath);
    lock->setStaleLockTime(0); // a lock left by a process that has ended is free
    if (!tryStoreLock(*lock)) {
        const LockRefusal refusal = lockRefusal(*lock, lockPath);
        if (hold) {
            printError(refusal.message + refusal.advice);
            printCause(refusal.kind);
            return kExitBadInput;
        }
        if (!refusal.heldByOther) {
            printError(QStringLiteral("an earlier change of the store was interrupted and cannot "
                                      "be finished now: %1")
                           .arg(refusal.message));
            printCause(refusal.kind);
            return kExitBadInput;
        }
        // The holder owns the journal: it is in the middle of that change.
        printError(QStringLiteral("note: %1 and is changing it; what follows may not show "
                                  "that change yet")
                       .arg(refusal.message));
        return std::nullopt;
    }
    QStringList done;
    if (const Status settled = settleInterruptedChanges(paths, done); !settled) {
        printError(settled.error());
        printCause(settled.kind());
        return kExitBadInput;
    }
    // The back-up set is not the store: a failure is told and the run goes on, as at the
    // window's start.
    if (const Status settled = settleBackupSet(backupDir, done); !settled)
        printError(QStringLiteral("note: %1").arg(settled.error()));
    for (const QString& line : done)
        printError(QStringLiteral("an earlier run was interrupted: %1").arg(line));
    const UnpastedPutBack putBack = putBackUnpasted(paths);
    for (const QString& line : putBack.done)
        printError(
            QStringLiteral("moved in Vellumark QX but never pasted, now put back: %1").arg(line));
    for (const QString& line : putBack.failed)
        printError(QStringLiteral("moved in Vellumark QX but never pasted, could not be put "
                                  "back: %1")
                       .arg(line));
    if (hold)
        *hold = std::move(lock);
    return std::nullopt;
}

} // namespace vqx::cli
