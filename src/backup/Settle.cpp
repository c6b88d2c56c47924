#include "backup/Settle.h"

#include "app/FileIo.h"
#include "app/SetSwap.h"
#include "backup/PasswordChange.h"

#include <QFileInfo>

#include <functional>

namespace vqx {

namespace {
bool present(const QString& path) {
    const QFileInfo fi(path);
    return fi.exists() || fi.isSymLink();
}
} // namespace

bool interruptedChangePending(const AppPaths& paths) {
    // The journal's temporary file alone: killed while the first journal was written.
    return present(switchJournalPath(paths.appDataDir)) ||
           present(stagedPath(switchJournalPath(paths.appDataDir))) ||
           present(swapJournalPath(paths.appDataDir)) ||
           present(stagedPath(swapJournalPath(paths.appDataDir))) || resetPending(paths);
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

} // namespace vqx
