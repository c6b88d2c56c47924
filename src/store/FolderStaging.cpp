#include "store/FolderStaging.h"

#include "base/Messages.h"
#include "fs/FileIo.h"
#include "fs/FolderTree.h"
#include "fs/StoreNames.h"
#include "store/FolderList.h"
#include "store/FolderOps.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vqx {
namespace {

const QString& kStagingName = kTempCopyName;
const QString& kOriginName = kTempCopyOriginName;

QString originMarker(const AppPaths& paths) {
    return joinPath(paths.appDataDir, kOriginName);
}

QString clean(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// Where a moved folder came from, as the marker records it: relative to the data root, so that
// a data directory reached by another path (renamed, mounted elsewhere) still puts it back in
// its place. A marker of an earlier version holds the full path.
QByteArray originText(const AppPaths& paths, const QString& from) {
    const QString relative = QDir(clean(paths.dataRoot)).relativeFilePath(from);
    return (relative.startsWith(QLatin1String("../")) ? from : relative).toUtf8();
}

QString originPath(const AppPaths& paths, const QByteArray& text) {
    const QString named = QString::fromUtf8(text);
    return QDir::isRelativePath(named) ? clean(joinPath(paths.dataRoot, named)) : named;
}

// Renames without replacing anything that is there.
Status moveNoReplace(const QString& from, const QString& to) {
    if (const int error = renameNoReplace(from, to); error != 0)
        return Status::failure(error == EEXIST
                                   ? QStringLiteral("%1 is already there").arg(to)
                                   : QStringLiteral("%1: %2").arg(from, systemError(error)));
    return {};
}

// After a folder was renamed from one directory into another: both are synced, so that a power
// cut cannot lose it between them.
Status syncMoved(const QString& from, const QString& to) {
    if (const Status s = syncDirectory(QFileInfo(to).absolutePath()); !s)
        return s;
    return syncDirectory(QFileInfo(from).absolutePath());
}

QString threeLines(std::initializer_list<QString> rest) {
    QStringList lines = {QString(), QString(), QString()};
    for (const QString& l : rest)
        lines << l;
    return lines.join(QStringLiteral("\r\n"));
}

// Empties a directory inside the staging directory, deepest first. Entries are removed as
// what they are: a link is removed, never followed.
Status deleteStagedTree(const QString& dir) {
    const QString failed = threeLines({QStringLiteral("An Error Occurred Deleting Files:"), dir});
    QDir d(dir);
    const QFileInfoList entries =
        d.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& e : entries) {
        const QString p = e.absoluteFilePath();
        if (isRealDir(p)) {
            if (Status s = deleteStagedTree(p); !s)
                return s;
        } else if (::unlink(QFile::encodeName(p).constData()) != 0 && errno != ENOENT) {
            return Status::failure(failed);
        }
    }
    if (::rmdir(QFile::encodeName(dir).constData()) != 0 && errno != ENOENT)
        return Status::failure(failed);
    return {};
}

// Copies the folder tree of `from` into `into` (as into/<name of from>): directories and
// their links files only.
Status copyTree(const QString& from, const QString& into) {
    const QString failed = threeLines({QStringLiteral("An Error Occurred Reading The Directory:"),
                                       from, QStringLiteral("And The Copy Was Cancelled")});
    QString error;
    const QStringList all = ListFolderTree({clean(from)}, error);
    if (!error.isEmpty() || all.isEmpty())
        return Status::failure(failed);
    const qsizetype k = clean(from).lastIndexOf(QLatin1Char('/'));
    for (const QString& x : all) {
        const QString target = joinPath(into, x.mid(k + 1));
        if (!makeOwnerDir(target))
            return Status::failure(failed);
        const QString links = linksFilePath(x);
        const QFileInfo li(links);
        if (li.isFile() && !li.isSymLink() && !copyFileAtomic(links, linksFilePath(target)))
            return Status::failure(failed);
    }
    return {};
}

// Steps shared by copy and move: put back a moved folder that waits, then an empty staging
// directory.
Status prepareStaging(const AppPaths& paths, const QString& folder) {
    if (!isRealDir(folder) &&
        !(clean(folder) == clean(paths.dataRoot) && QFileInfo(folder).isDir()))
        return Status::failure(QString());
    if (const auto back = putBackMovedFolder(paths); !back)
        return Status::failure(back.error());
    const QString staging = folderStagingDir(paths);
    if (isRealDir(staging))
        if (Status s = deleteStagedTree(staging); !s)
            return s;
    if (present(staging) && !isRealDir(staging))
        ::unlink(QFile::encodeName(staging).constData()); // a link or file is not ours to use
    static_cast<void>(makeOwnerDir(staging));             // judged by what is there next
    if (!isRealDir(staging))
        return Status::failure(threeLines({QStringLiteral("An Error Making The Temp Directory,"),
                                           QStringLiteral("And The Copy Was Cancelled")}));
    return {};
}

} // namespace

QString folderStagingDir(const AppPaths& paths) {
    return joinPath(paths.appDataDir, kStagingName);
}

bool hasMovedFolder(const AppPaths& paths) {
    return present(originMarker(paths));
}

Result<QString> stageFolderCopy(const AppPaths& paths, const QString& folder) {
    if (!isInsideRoot(paths.dataRoot, folder, true))
        return Result<QString>::failure(QString());
    if (Status s = prepareStaging(paths, folder); !s)
        return Result<QString>::failure(s.error());
    if (Status s = copyTree(folder, folderStagingDir(paths)); !s)
        return Result<QString>::failure(s.error());
    const QString name = QFileInfo(clean(folder)).fileName();
    return joinPath(folderStagingDir(paths), name);
}

Result<QString> stageFolderMove(const AppPaths& paths, const QString& folder) {
    if (!isInsideRoot(paths.dataRoot, folder, false) || !isRealDir(folder))
        return Result<QString>::failure(QString());
    if (Status s = settleBeforeWrite(folder); !s)
        return Result<QString>::failure(s.error());
    if (Status s = prepareStaging(paths, folder); !s)
        return Result<QString>::failure(s.error());
    const QString from = clean(folder);
    const QString staged = joinPath(folderStagingDir(paths), QFileInfo(from).fileName());
    // Where it came from is on disk before the folder leaves, so a kill at any point leaves
    // it either in place or in staging with its way back known.
    if (Status s = writeFileAtomic(originMarker(paths), originText(paths, from)); !s)
        return Result<QString>::failure(QString());
    if (Status s = moveNoReplace(from, staged); !s) {
        ::unlink(QFile::encodeName(originMarker(paths)).constData());
        return Result<QString>::failure(QString());
    }
    // Not known to be on disk: reported; the folder waits in staging with its way back known
    // and is put back by the next copy, move or start.
    if (Status s = syncMoved(from, staged); !s)
        return Result<QString>::failure(threeLines(
            {QStringLiteral("The Folder Was Moved, But The Move May Not Be On The Disk:"),
             s.error()}));
    return staged;
}

QString pastedFolderName(const QString& parent, const QString& name) {
    QString candidate = name;
    for (qint64 n = 1; present(joinPath(parent, candidate)); ++n)
        candidate = name + QString::number(n);
    return candidate;
}

Result<QString> pasteFolder(const AppPaths& paths, const QString& staged, const QString& parent) {
    const auto refuse = [](const QString& why) { return Result<QString>::failure(why); };
    if (!atOrBelow(staged, folderStagingDir(paths)) ||
        clean(staged) == clean(folderStagingDir(paths)) || !isRealDir(staged))
        return refuse(QString());
    if (!isInsideRoot(paths.dataRoot, parent, true) || !QFileInfo(parent).isDir() ||
        (QFileInfo(parent).isSymLink() && clean(parent) != clean(paths.dataRoot)))
        return refuse(QString());
    if (atOrBelow(parent, staged))
        return refuse(threeLines({QStringLiteral("A Folder Can Not Be Pasted Into Itself"),
                                  QStringLiteral("Or Into One Of Its Sub-Folders.")}));
    if (hasMovedFolder(paths)) {
        const auto origin = readWholeFile(originMarker(paths));
        if (origin && atOrBelow(parent, originPath(paths, *origin)))
            return refuse(threeLines({QStringLiteral("A Folder Can Not Be Pasted Into Itself"),
                                      QStringLiteral("Or Into One Of Its Sub-Folders.")}));
    }
    const QString target =
        joinPath(clean(parent), pastedFolderName(parent, QFileInfo(clean(staged)).fileName()));
    if (Status s = moveNoReplace(clean(staged), target); !s)
        return refuse(QString());
    ::unlink(QFile::encodeName(originMarker(paths)).constData());
    if (Status s = syncMoved(staged, target); !s)
        return refuse(threeLines(
            {QStringLiteral("The Folder Was Pasted, But It May Not Be Saved To The Disk:"),
             s.error()}));
    return target;
}

Result<QString> putBackMovedFolder(const AppPaths& paths) {
    if (!hasMovedFolder(paths))
        return QString();
    const auto origin = readWholeFile(originMarker(paths));
    if (!origin)
        return Result<QString>::failure(origin.error());
    const QString from = clean(originPath(paths, *origin));
    const QString name = QFileInfo(from).fileName();
    const QString staged = joinPath(folderStagingDir(paths), name);
    if (name.isEmpty() || !isRealDir(staged)) {
        // Killed before the folder left, or pasted before the marker went: nothing waits.
        ::unlink(QFile::encodeName(originMarker(paths)).constData());
        return QString();
    }
    QString parent = QFileInfo(from).absolutePath();
    if (!isInsideRoot(paths.dataRoot, parent, true) || !QFileInfo(parent).isDir() ||
        (QFileInfo(parent).isSymLink() && clean(parent) != clean(paths.dataRoot)))
        parent = paths.dataRoot;
    const QString target = joinPath(clean(parent), pastedFolderName(parent, name));
    if (Status s = moveNoReplace(staged, target); !s)
        return Result<QString>::failure(s.error());
    ::unlink(QFile::encodeName(originMarker(paths)).constData());
    if (Status s = syncMoved(staged, target); !s)
        return Result<QString>::failure(
            QStringLiteral("%1 was put back, but may not be saved to the disk: %2")
                .arg(target, s.error()));
    return target;
}

} // namespace vqx
