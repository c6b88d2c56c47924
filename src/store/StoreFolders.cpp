/*
 * Lists the store's folders, maps a folder's directory to and from its names below the data root,
 * and reads a folder's links file record by record. scanFolderRecords takes the store's cipher and
 * window password and picks the strong or the fixed-record reader by the cipher's mode. It hands
 * each record to a callback and gathers problems instead of stopping. readFolderRecords keeps
 * every record by wrapping it.
 */
#include "store/StoreFolders.h"

#include "crypto/ModCrypt.h"
#include "fs/FileIo.h"
#include "fs/FolderTree.h"
#include "store/FolderList.h"
#include "store/LinksReader.h"
#include "store/Store.h"
#include "store/StrongLinks.h"

#include <QDir>
#include <QFileInfo>

namespace vqx {

StoreTree storeFolders(const AppPaths& paths) {
    const QFileInfo root(paths.dataRoot);
    // The link test comes first because QFileInfo::exists is false for a dangling link; without it
    // such a root would pass as an empty store.
    if (root.isSymLink())
        return {{},
                {QStringLiteral("the data root %1 is a symbolic link; the store is never read "
                                "through one (Vellumark QX does not start with it)")
                     .arg(paths.dataRoot)}};
    if (!root.exists())
        return {{paths.dataRoot}, {}}; // an empty store: the root only, nothing in it
    if (!root.isDir())
        return {{}, {QStringLiteral("the data root %1 is not a directory").arg(paths.dataRoot)}};
    return foldersBelow(paths.dataRoot);
}

StoreTree foldersBelow(const QString& dir) {
    StoreTree tree;
    QString firstError;
    // Folders the tree walk leaves out are gathered through the skipped pointer.
    tree.folders = ListFolderTree({dir}, firstError, &tree.skipped);
    return tree;
}

QStringList folderNames(const AppPaths& paths, const QString& dir) {
    // Example: data root "/d" and dir "/d/a/b" give "a/b", so ["a","b"]; the root itself gives
    // ".", so no names.
    const QString rel = QDir(paths.dataRoot).relativeFilePath(dir);
    if (rel.isEmpty() || rel == QLatin1String("."))
        return {};
    return rel.split(QLatin1Char('/'));
}

// The inverse of folderNames: ["a","b"] joins to "/d/a/b" under data root "/d".
QString folderDir(const AppPaths& paths, const QStringList& names) {
    QString dir = paths.dataRoot;
    for (const QString& n : names)
        dir = joinPath(dir, n);
    return dir;
}

FolderScan scanFolderRecords(const Store& store, const QString& dir,
                             const std::function<void(LinksRecord&&)>& each) {
    ModCrypt& crypt = store.crypt();
    const QString& password = store.password();
    FolderScan out;
    const QString file = linksFilePath(dir);
    const QFileInfo fi(file);
    // Only a file that is truly absent returns fileSize -1 with no problems; a dangling link goes
    // on so the read names its error.
    if (!fi.exists() && !fi.isSymLink())
        return out;
    if (crypt.strong()) {
        auto bytes = readWholeFile(file);
        if (!bytes) {
            out.problems << QStringLiteral("%1: cannot read: %2").arg(file, bytes.error());
            return out;
        }
        // The size is set before the empty check, so a zero-length file reports 0, not -1.
        out.fileSize = bytes->size();
        if (bytes->isEmpty()) {
            out.problems << QStringLiteral("%1: empty links file").arg(file);
            return out;
        }
        const StrongLinksOpen opened =
            decodeStrongFolder(*bytes, crypt, [&](quint32 index, LinksRecord&& r) {
                if (!r.damage.isEmpty())
                    out.problems << QStringLiteral("%1: record %2: %3")
                                        .arg(file)
                                        .arg(index + 1)
                                        .arg(r.damage.join(QStringLiteral("; ")));
                ++out.records;
                each(std::move(r));
            });
        // The decoder's fatal and file-level damage follow the per-record problems.
        if (!opened.ok())
            out.problems << QStringLiteral("%1: %2").arg(file, strongFatalText(opened));
        for (const StrongDamage& d : opened.damage)
            out.problems << QStringLiteral("%1: %2").arg(file, d.text());
        return out;
    }
    auto opened = LinksReader::open(file);
    if (!opened) {
        out.problems << QStringLiteral("%1: cannot read: %2").arg(file, opened.error());
        return out;
    }
    LinksReader reader = std::move(opened).value();
    out.fileSize = reader.fileSize();
    if (reader.fileSize() == 0) {
        out.problems << QStringLiteral("%1: empty links file").arg(file);
        return out;
    }
    // Leftover bytes after the last whole record: with 3584-byte records, a 7200-byte file reads 2
    // records and reports 32 bytes.
    if (const qint64 rest = reader.tailBytes(); rest != 0)
        out.problems << QStringLiteral("%1: wrong size %2 bytes (not a whole number of %3-byte "
                                       "records; %4 bytes after record %5 not read)")
                            .arg(file)
                            .arg(reader.fileSize())
                            .arg(LinksRecord::kSize)
                            .arg(rest)
                            .arg(reader.recordCount());
    CryptSession session(crypt);
    // next() gives null both at the end and on a read error; failed() tells them apart after the
    // loop.
    while (const char* bytes = reader.next()) {
        LinksRecord r = decodeLinksRecord(bytes, crypt, password);
        if (!r.damage.isEmpty())
            out.problems << QStringLiteral("%1: record %2: %3")
                                .arg(file)
                                .arg(reader.recordsRead())
                                .arg(r.damage.join(QStringLiteral("; ")));
        ++out.records;
        each(std::move(r));
    }
    if (reader.failed())
        out.problems << QStringLiteral("%1: cannot read: %2").arg(file, reader.error());
    return out;
}

FolderRecords readFolderRecords(const Store& store, const QString& dir) {
    FolderRecords out;
    const FolderScan scan = scanFolderRecords(
        store, dir, [&out](LinksRecord&& r) { out.records.push_back(std::move(r)); });
    out.problems = scan.problems;
    out.fileSize = scan.fileSize;
    return out;
}

} // namespace vqx
