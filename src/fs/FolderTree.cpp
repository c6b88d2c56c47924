/*
 * Walks a directory tree without following links. subDirectories reads one level of a directory.
 * ListFolderTree runs it over every directory of a pass to collect the next pass, and keeps going
 * until a pass finds nothing. An unreadable directory or a left-out link does not stop the walk;
 * each is reported as a line of text.
 */
#include "fs/FolderTree.h"

#include "fs/Paths.h"

#include <QDir>
#include <QFileInfo>

namespace vqx {

QStringList subDirectories(const QString& dir, QString* error, QStringList* skipped) {
    const QFileInfo info(dir);
    // Listing a directory's entries and looking at them needs both read and search (execute)
    // permission. Missing either makes the directory count as unreadable, so it yields no paths.
    if (!info.isDir() || !info.isReadable() || !info.isExecutable()) {
        if (error)
            *error = QStringLiteral("Cannot read the directory %1").arg(dir);
        return {};
    }
    // Links are left out: one could lead outside the store or back into it.
    const QStringList names =
        QDir(dir).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                            QDir::Name | QDir::IgnoreCase);
    QStringList paths;
    paths.reserve(names.size());
    for (const QString& name : names)
        paths << joinPath(dir, name);
    if (skipped) {
        // The first listing filtered links out, so a second listing of every entry is taken to
        // find them, and only when the caller asks for skipped lines.
        const QFileInfoList all = QDir(dir).entryInfoList(QDir::AllEntries | QDir::Hidden |
                                                              QDir::System | QDir::NoDotAndDotDot,
                                                          QDir::Name | QDir::IgnoreCase);
        for (const QFileInfo& fi : all) {
            if (!fi.isSymLink() || fi.fileName().compare(kLinksFileName, Qt::CaseInsensitive) == 0)
                continue; // a linked links file is the folder's own reader's to report
            if (fi.isDir())
                *skipped << QStringLiteral("%1 is a symbolic link to a directory; folders are "
                                           "never followed through a link")
                                .arg(fi.filePath());
            else if (!fi.exists())
                *skipped << QStringLiteral("%1 is a symbolic link to something missing")
                                .arg(fi.filePath());
        }
    }
    return paths;
}

QStringList ListFolderTree(const QStringList& start, QString& error, QStringList* skipped) {
    error.clear();
    QStringList all = start;
    QStringList pass = start;
    // For example, start {R}, where R holds A and B and A holds C: the first pass yields {A, B},
    // the second {C}, and the third nothing. The result is R, A, B, C. Because links are never
    // followed, no cycle can keep this loop running.
    while (!pass.isEmpty()) {
        QStringList next;
        for (const QString& dir : pass) {
            QString e;
            next << subDirectories(dir, &e, skipped);
            if (!e.isEmpty()) {
                // Only the first failure goes into error; every failure, this one included, is
                // also added to skipped.
                if (error.isEmpty())
                    error = e;
                if (skipped)
                    *skipped << e;
            }
        }
        all << next;
        pass = std::move(next);
    }
    return all;
}

} // namespace vqx
