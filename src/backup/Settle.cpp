#include "backup/Settle.h"

#include "backup/PasswordReset.h"
#include "base/Module1.h"
#include "base/SettingsRecord.h"
#include "fs/FileIo.h"
#include "fs/FolderTree.h"
#include "fs/SetSwap.h"
#include "store/FolderList.h"
#include "store/MovedSets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

namespace vqx {

namespace {
// Removes the regular files in `dir` that a write killed before its rename left beside their
// targets (".name.new"). Once the journals are settled none of them is part of a change.
void removeStaleNewFiles(const QString& dir, const QStringList& patterns) {
    const QStringList names =
        QDir(dir).entryList(patterns, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QString& name : names) {
        const QByteArray path = QFile::encodeName(joinPath(dir, name));
        struct stat st {};
        if (::lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode))
            ::unlink(path.constData());
    }
}

// The leftovers of killed writes in the store: the application-data directory's own files, the
// moved sets, every folder's links file and the key file. Nothing else of a folder is touched.
Status sweepStaleNewFiles(const AppPaths& paths) {
    const QStringList any = {QStringLiteral(".*.new")};
    removeStaleNewFiles(paths.appDataDir, any);
    if (QFileInfo(movedSetsDir(paths)).isDir() && !QFileInfo(movedSetsDir(paths)).isSymLink())
        removeStaleNewFiles(movedSetsDir(paths), any);
    if (!QFileInfo(paths.dataRoot).isDir())
        return {};
    QString error;
    const QStringList folders = ListFolderTree({paths.dataRoot}, error);
    for (const QString& folder : folders)
        removeStaleNewFiles(folder,
                            {QStringLiteral(".") + kLinksFileName + QStringLiteral(".new")});
    // A strong store's key file, written whole at a password change.
    removeStaleNewFiles(paths.dataRoot,
                        {QStringLiteral(".") + kKeyFileName + QStringLiteral(".new")});
    return {};
}
} // namespace

bool interruptedChangePending(const AppPaths& paths) {
    // The journal's temporary file alone: killed while the first journal was written.
    return journalPending(switchJournalPath(paths.appDataDir)) ||
           journalPending(swapJournalPath(paths.appDataDir)) || resetPending(paths);
}

Status settleInterruptedChanges(const AppPaths& paths, QStringList& done) {
    struct Step {
        const char* what;
        std::function<Status(QString*)> settle;
    };
    const Step steps[] = {
        {"an earlier change of the store",
         [&](QString* d) { return completePendingSwitch(switchJournalPath(paths.appDataDir), d); }},
        {"an earlier replacement of the store",
         [&](QString* d) { return completePendingSwap(paths.appDataDir, d); }},
        {"an earlier reset of the window password",
         [&](QString* d) { return completePendingReset(paths, d); }},
        {"an earlier write", [&](QString*) { return sweepStaleNewFiles(paths); }},
    };
    for (const Step& step : steps) {
        QString did;
        if (const Status settled = step.settle(&did); !settled)
            return Status::failure(QStringLiteral("%1 was interrupted and cannot be finished: %2")
                                       .arg(QLatin1String(step.what), settled.error()));
        if (!did.isEmpty())
            done << did;
    }
    return {};
}

Status settleBackupSet(const QString& backupDir, QStringList& done) {
    const QFileInfo dir(backupDir);
    if (backupDir.isEmpty() || !dir.isDir())
        return {};
    QString did;
    if (const Status settled = completePendingSwap(backupDir, &did); !settled)
        return Status::failure(
            QStringLiteral("the back-up set in %1 was left half replaced and cannot be "
                           "finished: %2")
                .arg(backupDir, settled.error()));
    if (!did.isEmpty())
        done << did;
    return {};
}

QString usableBackupDir(const QString& setting) {
    if (setting.isEmpty() || setting.at(0) == QChar(0) || DirMissing(setting) != 0)
        return {};
    return setting;
}

QString settingsBackupDir(const AppPaths& paths) {
    const auto settings = Settings::readFile(paths.settingsFile);
    return settings ? usableBackupDir(settings->BackupDir) : QString();
}

bool backupSetPending(const QString& backupDir) {
    return !backupDir.isEmpty() && journalPending(swapJournalPath(backupDir));
}

} // namespace vqx
