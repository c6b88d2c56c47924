#pragma once

#include "fs/Paths.h"
#include "store/LinksRecord.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace vqx {

class Store;

// Every folder of the store, the data root first, then breadth-first by name, and what was
// left out: a data root or folder that is a link, not a directory or not readable. A missing
// data root is an empty store (the program makes it at its next start).
struct StoreTree {
    QStringList folders;
    QStringList skipped; // one line each: the path and why
};
StoreTree storeFolders(const AppPaths& paths);
// The same below one folder's directory.
StoreTree foldersBelow(const QString& dir);
// A folder's names below the data root (empty for the root itself).
QStringList folderNames(const AppPaths& paths, const QString& dir);
// The directory of a folder given by its names (not checked).
QString folderDir(const AppPaths& paths, const QStringList& names);

// A folder's links file as stored, read record by record without changing anything (a
// zero-length file stays): `each` gets every whole record in file order, damaged ones too
// (with their damage listed); memory does not grow with the file.
struct FolderScan {
    QStringList problems; // damaged records, a trailing part, a read error
    qint64 fileSize = -1; // -1: no links file
    qint64 records = 0;   // whole records read
};
FolderScan scanFolderRecords(const Store& store, const QString& dir,
                             const std::function<void(LinksRecord&&)>& each);
// The same, every record kept.
struct FolderRecords {
    std::vector<LinksRecord> records; // the whole records, in file order
    QStringList problems;             // damaged records, a trailing part, a read error
    qint64 fileSize = -1;             // -1: no links file
};
FolderRecords readFolderRecords(const Store& store, const QString& dir);

} // namespace vqx
