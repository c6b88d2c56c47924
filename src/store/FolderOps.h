#pragma once

#include "fs/Result.h"

#include <QString>

namespace vqx {

// Creating, renaming and deleting folders of the store. Every folder is a directory at or
// below the data root; nothing outside the root is ever created, renamed or deleted.

// A folder name is one path component: not empty, not only blanks, not "." or "..", no "/"
// and no NUL, at most 255 bytes on disk, and not the links file's name nor any other of the
// store's own names (storeOwnName) in any letter case (a directory of that name would stand
// where its parent's sets or the store's own file belong). Returns why a name breaks the rule,
// or "" when it keeps it.
QString folderNameProblem(const QString& name);
bool isValidFolderName(const QString& name);

// The first of "New Folder", "New Folder 1", "New Folder 2", ... that does not exist in
// `parent` (a dangling link counts as existing).
QString newFolderName(const QString& parent);

// Creates the next "New Folder" in `parent` (owner-only); returns its full path.
Result<QString> createNewFolder(const QString& root, const QString& parent);

// Renames the folder `dir` to `newName` beside it; returns the new full path. Refuses the
// root, invalid names and a name that already exists; the error says which, in a sentence
// fit to show the user.
Result<QString> renameFolder(const QString& root, const QString& dir, const QString& newName);

// Deletes the folder and its sub-folders, deepest first: from each directory only the links
// file is removed, then the directory if it is empty. A directory holding anything else stops
// the walk; what was removed before stays removed.
enum class DeleteOutcome {
    Deleted,
    ReadError,   // the folders below could not be listed; nothing was touched
    DeleteError, // a removal failed part-way (or the folder may not be deleted at all)
};
struct DeleteResult {
    DeleteOutcome outcome = DeleteOutcome::Deleted;
    QString detail; // what failed
};
DeleteResult deleteFolderTree(const QString& root, const QString& dir);

} // namespace vqx
