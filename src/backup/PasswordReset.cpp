#include "backup/PasswordReset.h"

#include "base/OleDate.h"
#include "base/PasswordRecord.h"
#include "base/SettingsRecord.h"
#include "crypto/ModCrypt.h"
#include "fs/FileIo.h"
#include "fs/Paths.h"

#include <QDir>
#include <QFileInfo>

namespace vqx {

namespace {
// A reset cut short says where the old files are; whatever was moved stays there.
QString movedNote(const QString& error, const QString& kept) {
    return error + QStringLiteral("\r\nYour Old Files Are In: ") + QDir::toNativeSeparators(kept);
}

// The new password file of a reset is written into the dated folder before anything is moved,
// and renamed into place last: while it is there, the reset is unfinished.
QString resetStagedFile(const QString& kept) {
    return stagedPath(joinPath(kept, kPasswordFileName));
}

// Removes the new password file of a reset (and what its write left) and the dated folder when
// nothing else is in it.
void dropResetStaging(const QString& kept) {
    const QString staged = resetStagedFile(kept);
    QFile::remove(stagedPath(staged));
    QFile::remove(staged);
    QDir().rmdir(kept);
}

// The renames of a reset reach the disk: the dated folder, the application-data directory and
// the directory that holds the data root.
Status syncReset(const AppPaths& paths, const QString& kept) {
    for (const QString& dir : {kept, paths.appDataDir, QFileInfo(paths.dataRoot).absolutePath()})
        if (const Status s = syncDirectory(dir); !s)
            return s;
    return {};
}

} // namespace

Result<QString> resetStorePassword(const AppPaths& paths, ModCrypt& crypt,
                                   const QString& defaultPassword, Settings& settings,
                                   const QDateTime& now) {
    // A folder of its own, never one that exists already.
    const QString stem =
        joinPath(paths.appDataDir, QStringLiteral("Password Reset ") +
                                       now.toString(QStringLiteral("yyyy-MM-dd hh.mm.ss")));
    QString kept = stem;
    for (int n = 2; present(kept); ++n)
        kept = stem + QStringLiteral(" (%1)").arg(n);
    if (const Status made = makeOwnerDir(kept); !made)
        return Result<QString>::failure(made.error());

    // The new password file is written first, so that a full disk fails the reset before
    // anything of the store has moved.
    const QString staged = resetStagedFile(kept);
    {
        CryptSession session(crypt);
        const PasswordRecord record =
            PasswordRecord::make(crypt, defaultPassword, kDefaultCheckValue);
        if (const Status written = record.writeFile(staged); !written) {
            dropResetStaging(kept);
            return Result<QString>::failure(written.error());
        }
    }
    // The data root goes first, then the password file, then the new password file into its
    // place. A kill in between is settled by completePendingReset at the next start: the data
    // root alone moved is put back; both moved, the new password file goes into place.
    for (const auto& [from, name] : {std::pair{paths.dataRoot, kDataRootName},
                                     std::pair{paths.passwordFile, kPasswordFileName}}) {
        if (!present(from))
            continue;
        if (!QDir().rename(from, joinPath(kept, name))) {
            const QString error = QStringLiteral("cannot move %1 to %2").arg(from, kept);
            if (const Status back = completePendingReset(paths); !back)
                return Result<QString>::failure(
                    movedNote(error + QStringLiteral("; ") + back.error(), kept));
            return Result<QString>::failure(error);
        }
    }
    if (!QDir().rename(staged, paths.passwordFile))
        return Result<QString>::failure(movedNote(
            QStringLiteral("cannot move %1 to %2").arg(staged, paths.passwordFile), kept));
    settings.PassDeleteTime = toOleDate(now);
    if (const Status made = makeOwnerDir(paths.dataRoot); !made)
        return Result<QString>::failure(movedNote(made.error(), kept));
    if (const Status synced = syncReset(paths, kept); !synced)
        return Result<QString>::failure(movedNote(synced.error(), kept));
    return kept;
}

bool resetPending(const AppPaths& paths) {
    const QStringList names =
        QDir(paths.appDataDir)
            .entryList({QStringLiteral("Password Reset *")}, QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        const QString staged = resetStagedFile(joinPath(paths.appDataDir, name));
        if (present(staged) || present(stagedPath(staged)))
            return true;
    }
    return false;
}

Status completePendingReset(const AppPaths& paths, QString* done) {
    const QStringList names =
        QDir(paths.appDataDir)
            .entryList({QStringLiteral("Password Reset *")}, QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        const QString kept = joinPath(paths.appDataDir, name);
        const QString staged = resetStagedFile(kept);
        const QFileInfo stagedInfo(staged);
        if (!stagedInfo.isFile() || stagedInfo.isSymLink()) {
            // Killed before the new password file was whole: nothing of the store moved.
            const QStringList left =
                QDir(kept).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
            if (left.isEmpty() || left == QStringList{QFileInfo(stagedPath(staged)).fileName()})
                dropResetStaging(kept);
            continue;
        }
        const QString keptRoot = joinPath(kept, kDataRootName);
        if (!present(paths.passwordFile) && !present(paths.dataRoot)) {
            // Both old parts are in the dated folder: the reset is finished.
            if (!QDir().rename(staged, paths.passwordFile))
                return Status::failure(
                    QStringLiteral("cannot move %1 to %2").arg(staged, paths.passwordFile));
            if (const Status made = makeOwnerDir(paths.dataRoot); !made)
                return made;
            if (const Status synced = syncReset(paths, kept); !synced)
                return synced;
            if (done)
                *done = QStringLiteral("finished an interrupted reset of the window password; "
                                       "the old files are in %1")
                            .arg(QDir::toNativeSeparators(kept));
            continue;
        }
        // The old password file is still in place: the reset is undone.
        if (!present(paths.dataRoot) && present(keptRoot)) {
            if (!QDir().rename(keptRoot, paths.dataRoot))
                return Status::failure(
                    QStringLiteral("cannot move %1 back to %2").arg(keptRoot, paths.dataRoot));
            if (const Status synced = syncReset(paths, kept); !synced)
                return synced;
            if (done)
                *done = QStringLiteral("undid an interrupted reset of the window password; the "
                                       "old files are back in place");
        }
        dropResetStaging(kept);
    }
    return {};
}

} // namespace vqx