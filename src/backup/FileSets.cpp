/*
 * Locates the undo set and reads a set's two marker files, counting how many exist or taking the
 * newer modification time. It also removes the undo set, but only when it is a real directory.
 */
#include "backup/FileSets.h"

#include "fs/Paths.h"
#include "fs/SetSwap.h"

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
    // Example: a password file but no links file under the data root counts 1; the result runs
    // from 0 to 2.
    if (QFileInfo(joinPath(backupDir, kPasswordFileName)).isFile())
        ++count;
    if (QFileInfo(joinPath(joinPath(backupDir, kDataRootName), kLinksFileName)).isFile())
        ++count;
    return count;
}

std::optional<QDateTime> fileSetDate(const QString& base) {
    std::optional<QDateTime> newest;
    for (const QString& file : {joinPath(base, kPasswordFileName),
                                joinPath(joinPath(base, kDataRootName), kLinksFileName)}) {
        const QFileInfo info(file);
        if (info.isFile() && (!newest || info.lastModified() > *newest))
            newest = info.lastModified();
    }
    return newest;
}

Status discardUndoSet(const QString& appDataDir) {
    const QString dir = undoDirOf(appDataDir);
    const QFileInfo info(dir);
    // A link or plain file at the undo path is left alone and reported as success.
    if (info.isSymLink() || !info.isDir())
        return {}; // never ours to remove through a link
    return deleteFileSet(dir);
}

} // namespace vqx
