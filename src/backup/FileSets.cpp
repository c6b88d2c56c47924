#include "backup/FileSets.h"

#include "app/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vqx {

QString undoDirOf(const QString& appDataDir) {
    return joinPath(appDataDir, kUndoDirName);
}

int backupFileCount(const QString& backupDir) {
    if (backupDir.isEmpty() || !QFileInfo(backupDir).isDir())
        return 0;
    int count = 0;
    if (QFileInfo(joinPath(backupDir, kPasswordFileName)).isFile())
        ++count;
    if (QFileInfo(joinPath(joinPath(backupDir, kDataRootName), kLinksFileName)).isFile())
        ++count;
    return count;
}

Status discardUndoSet(const QString& appDataDir) {
    const QString dir = undoDirOf(appDataDir);
    const QFileInfo info(dir);
    if (info.isSymLink() || !info.isDir())
        return {}; // never ours to remove through a link
    const QString passwordFile = joinPath(dir, kPasswordFileName);
    const QFileInfo pf(passwordFile);
    if ((pf.exists() || pf.isSymLink()) && !QFile::remove(passwordFile))
        return Status::failure(QStringLiteral("cannot remove %1").arg(passwordFile));
    QDir root(joinPath(dir, kDataRootName));
    if (QFileInfo(root.path()).isSymLink()) {
        if (!QFile::remove(root.path()))
            return Status::failure(QStringLiteral("cannot remove %1").arg(root.path()));
    } else if (root.exists() && !root.removeRecursively()) {
        return Status::failure(QStringLiteral("cannot remove %1").arg(root.path()));
    }
    return {};
}

} // namespace vqx
