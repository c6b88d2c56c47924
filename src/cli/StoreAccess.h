#pragma once

#include "cli/TransferSet.h"
#include "fs/Paths.h"
#include "fs/Result.h"
#include "store/LinksRecord.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace vqx {
class ModCrypt;
}

namespace vqx::cli {

enum class Unlock { Accepted, Wrong, NoPassword, Unreadable };
struct UnlockResult {
    Unlock status = Unlock::Unreadable;
    QString message; // why it was not accepted
};

// Checks a candidate against the password file "VelFil.ini" as the unlock does: the first
// field decrypted with the candidate must give the candidate. A file shorter than one record
// holds no password. Nothing else is read or written.
UnlockResult checkWindowPassword(const AppPaths& paths, const QString& candidate, ModCrypt& crypt);
// A store in the strong form (its data root holds a key file that is not empty, or something
// in its place):
// checkWindowPassword then opens the key file with the candidate and, on success, gives the
// cipher service the store key, so every folder file is read and written in the strong form.
bool isStrongStore(const AppPaths& paths);
// What to tell the user when the password file is missing (or holds no record): how the store
// gets a password, which depends on whether it already holds sets.
QString noPasswordMessage(const AppPaths& paths, bool fileExists);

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
FolderScan scanFolderRecords(const QString& dir, ModCrypt& crypt, const QString& password,
                             const std::function<void(LinksRecord&&)>& each);
// The same for a links file by its path (a conflict copy, a staged file).
FolderScan scanLinksFile(const QString& file, ModCrypt& crypt, const QString& password,
                         const std::function<void(LinksRecord&&)>& each);
// The same, every record kept.
struct FolderRecords {
    std::vector<LinksRecord> records; // the whole records, in file order
    QStringList problems;             // damaged records, a trailing part, a read error
    qint64 fileSize = -1;             // -1: no links file
};
FolderRecords readFolderRecords(const QString& dir, ModCrypt& crypt, const QString& password);

// Where a folder of an import goes: every existing part must be a real directory (no link,
// no file), so nothing is ever written outside the data root. "" when it may be used.
QString folderRefusal(const AppPaths& paths, const QStringList& names);

// Appends each set to its folder (base names + the set's folder), creating folders as needed,
// and creates the listed empty folders. Every folder is checked and every record encrypted
// before the first write; the new links files are then written beside the old ones and
// switched all together through the journal in the application-data directory, so a failure
// or a kill leaves either every folder as it was or every folder with its new sets. Folders
// made for an import that fails are removed again. The caller holds the instance lock.
struct ImportOutcome {
    int sets = 0;
    int folders = 0;                // folders whose links file was written
    QString error;                  // set when something was refused or failed
    ErrorKind kind = ErrorKind::Io; // of the failure, when a file call failed
    // The switch was decided but not finished (a rename failed): the journal stays, and the
    // next run finishes it. Otherwise a failure changed nothing.
    bool pending = false;
    // Folder files another program changed while the import ran: the imported sets were added
    // to them as they are now.
    QStringList changedMeanwhile;
};
// `progress` (may be empty) hears (sets done, sets) as the records are made.
ImportOutcome importSets(const AppPaths& paths, const QStringList& base, const TransferData& data,
                         ModCrypt& crypt, const QString& password,
                         const std::function<void(int, int)>& progress = {});

// The method's name as the program shows it.
QString methodName(qint16 method);

} // namespace vqx::cli
