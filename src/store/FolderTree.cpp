/*
 * Lists the directories below a set of starting directories, level by level: ListFolderTree calls
 * subDirectories on each directory found in the previous pass until a pass finds none, keeping the
 * first read error it meets while still walking the rest.
 */
#include "store/FolderTree.h"

#include "app/Paths.h"

#include <QDir>
#include <QFileInfo>

namespace vqx {

QStringList subDirectories(const QString& dir, QString* error) {
    const QFileInfo info(dir);
    if (!info.isDir() || !info.isReadable() || !info.isExecutable()) {
        if (error)
            *error = QStringLiteral("Cannot read the directory %1").arg(dir);
        return {};
    }
    // Links are left out: one could lead outside the store or back into it.
    const QStringList names = QDir(dir).entryList(
        QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name | QDir::IgnoreCase);
    QStringList paths;
    paths.reserve(names.size());
    for (const QString& name : names)
        paths << joinPath(dir, name);
    return paths;
}

QStringList ListFolderTree(const QStringList& start, QString& error) {
    error.clear();
    QStringList all = start;
    QStringList pass = start;
    while (!pass.isEmpty()) {
        QStringList next;
        for (const QString& dir : pass) {
            QString e;
            next << subDirectories(dir, &e);
            // Only the first failure is kept; later unreadable directories are skipped quietly,
            // and their siblings are still listed.
            if (!e.isEmpty() && error.isEmpty())
                error = e;
        }
        all << next;
        pass = std::move(next);
    }
    return all;
}

} // namespace vqx
