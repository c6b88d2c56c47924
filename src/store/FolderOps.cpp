/*
 * Creates, renames and deletes the store's folders, each a directory at or below the data root.
 * Every entry point first checks the path against the root with isInsideRoot. Symbolic links are
 * refused, except where the path is the root itself. createNewFolder (through newFolderName) and
 * renameFolder both judge names by folderNameProblem. Failures come back as text meant for the
 * user. Deletion lists the whole tree once, then walks that list backwards, removing only links
 * files and emptied directories.
 */
#include "store/FolderOps.h"

#include "fs/FileIo.h"
#include "fs/FolderTree.h"
#include "fs/Paths.h"
#include "fs/StoreNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>

namespace vqx {

namespace {

// Paths are compared after being made absolute and lexically cleaned, so "root/a/.." equals
// "root". Links are not resolved here.
QString cleanAbsolute(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

bool isRoot(const QString& root, const QString& path) {
    return cleanAbsolute(path) == cleanAbsolute(root);
}

} // namespace

QString folderNameProblem(const QString& name) {
    if (name.isEmpty())
        return QStringLiteral("The name is empty.");
    // Only a name made wholly of spaces counts as blank; a name of tabs passes this test.
    if (name.count(QLatin1Char(' ')) == name.size())
        return QStringLiteral("The name is only blanks.");
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("\".\" and \"..\" are not folder names.");
    if (name.contains(QLatin1Char('/')))
        return QStringLiteral("The name holds a \"/\".");
    if (name.contains(QChar(u'\0')))
        return QStringLiteral("The name holds a NUL character.");
    if (name.compare(kLinksFileName, Qt::CaseInsensitive) == 0)
        return QStringLiteral("\"%1\" is the name of a folder's address file.").arg(kLinksFileName);
    if (const QString own = storeOwnName(name); !own.isEmpty())
        return QStringLiteral("\"%1\" is a name Vellumark QX keeps for its own files.").arg(own);
    // The system's limit for one name, counted in the bytes it stores.
    if (QFile::encodeName(name).size() > 255)
        return QStringLiteral("The name is longer than 255 bytes.");
    return {};
}

bool isValidFolderName(const QString& name) {
    return folderNameProblem(name).isEmpty();
}

QString newFolderName(const QString& parent) {
    const QString base = QStringLiteral("New Folder");
    QString name = base;
    // The numbered forms start only once the bare base is taken. With "New Folder" and "New Folder
    // 1" present, n reaches 2 and the result is "New Folder 2".
    for (qint64 n = 1; present(joinPath(parent, name)); ++n)
        name = base + QLatin1Char(' ') + QString::number(n);
    return name;
}

Result<QString> createNewFolder(const QString& root, const QString& parent) {
    const QFileInfo info(parent);
    // The root may itself be a link, but any other parent that is a link is refused, so a link
    // below the root is never followed.
    if (!isInsideRoot(root, parent, true) || !info.isDir() ||
        (info.isSymLink() && !isRoot(root, parent)))
        return Result<QString>::failure(
            QStringLiteral("%1 is not a folder of the data root").arg(parent));
    const QString name = newFolderName(parent);
    if (!isValidFolderName(name))
        return Result<QString>::failure(QStringLiteral("No free folder name in %1").arg(parent));
    // The mode gives the owner read, write and search rights and others none. The path returned
    // joins the cleaned absolute parent with the name.
    if (!QDir(parent).mkdir(name, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                      QFileDevice::ExeOwner))
        return Result<QString>::failure(QStringLiteral("Cannot create %1 in %2").arg(name, parent));
    return joinPath(cleanAbsolute(parent), name);
}

Result<QString> renameFolder(const QString& root, const QString& dir, const QString& newName) {
    if (const QString problem = folderNameProblem(newName); !problem.isEmpty())
        return Result<QString>::failure(problem);
    if (!isInsideRoot(root, dir, false) || !present(dir))
        return Result<QString>::failure(
            QStringLiteral("%1 is not a folder below the data root.").arg(dir));
    // The target stays in the same parent: dir "root/a/b" renamed to "c" becomes "root/a/c".
    const QString target = joinPath(QFileInfo(cleanAbsolute(dir)).absolutePath(), newName);
    // rename() would replace an empty directory of that name.
    if (present(target))
        return Result<QString>::failure(
            QStringLiteral("A folder or file named \"%1\" is already there.").arg(newName));
    // Without replacing anything that appeared meanwhile, where the system offers it.
    if (const int error = renameNoReplace(cleanAbsolute(dir), target); error != 0)
        return Result<QString>::failure(
            QStringLiteral("The system refused: %1.").arg(qt_error_string(error)));
    // A failure here comes after the rename took effect, so the folder already has its new name
    // even though a failure is returned.
    if (const Status synced = syncDirectory(QFileInfo(target).absolutePath()); !synced)
        return Result<QString>::failure(
            QStringLiteral("The folder was renamed, but not saved to the disk: %1.")
                .arg(synced.error()));
    return target;
}

DeleteResult deleteFolderTree(const QString& root, const QString& dir) {
    const auto refuse = [](DeleteOutcome o, const QString& why) { return DeleteResult{o, why}; };
    if (!isInsideRoot(root, dir, false))
        return refuse(DeleteOutcome::DeleteError,
                      QStringLiteral("%1 is not a folder below the data root").arg(dir));
    if (QFileInfo(dir).isSymLink())
        return refuse(DeleteOutcome::DeleteError, QStringLiteral("%1 is a link").arg(dir));

    QString error;
    // An empty listing counts as a read failure, so nothing is removed when the tree cannot be
    // seen. The detail may then be empty.
    const QStringList all = ListFolderTree({cleanAbsolute(dir)}, error);
    if (!error.isEmpty() || all.isEmpty())
        return refuse(DeleteOutcome::ReadError, error);

    // Deepest first. Links are never followed (the listing leaves them out and each entry is
    // checked again here, in case the tree changed meanwhile).
    for (auto it = all.crbegin(); it != all.crend(); ++it) {
        const QString& d = *it;
        if (!isInsideRoot(root, d, false) || QFileInfo(d).isSymLink())
            return refuse(DeleteOutcome::DeleteError,
                          QStringLiteral("%1 is not a folder below the data root").arg(d));
        const QString links = joinPath(d, kLinksFileName);
        const QFileInfo li(links);
        // QFile::remove on a link removes the link itself, never its target.
        if ((li.isFile() || li.isSymLink()) && !QFile::remove(links))
            return refuse(DeleteOutcome::DeleteError,
                          QStringLiteral("Cannot remove %1").arg(links));
        // A directory that vanished meanwhile is passed over rather than treated as a failure.
        if (QFileInfo(d).isDir() && !QDir().rmdir(d))
            return refuse(DeleteOutcome::DeleteError,
                          QStringLiteral("Cannot remove %1 (it holds other files)").arg(d));
    }
    // A default DeleteResult means Deleted with no detail.
    return {};
}

} // namespace vqx
