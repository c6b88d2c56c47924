#pragma once

#include "fs/Paths.h"
#include "fs/Result.h"

#include <QString>

namespace vqx {

// Folder copy, move and paste through the staging directory "TempCopy", a sibling of the data
// root in the application-data directory. A copy stages the folder's tree with its links files
// only; a move renames the folder itself into staging and records where it came from in
// "TempCopy.origin", so that a move that is never pasted can be put back (also after the
// program ended). Nothing outside the application-data directory is created, renamed or
// removed, and links are never followed. Failures carry the text to show the user; an empty
// text means the general one of the command.

QString folderStagingDir(const AppPaths& paths);
// True when a moved folder waits in staging.
bool hasMovedFolder(const AppPaths& paths);

// Stage a copy of `folder` (the root included); returns the staged path.
Result<QString> stageFolderCopy(const AppPaths& paths, const QString& folder);
// Move `folder` (not the root) into staging; returns the staged path.
Result<QString> stageFolderMove(const AppPaths& paths, const QString& folder);

// The name a folder named `name` gets in `parent`: the name itself, else the name followed
// directly by 1, 2, ... whichever is free first.
QString pastedFolderName(const QString& parent, const QString& name);
// Moves the staged folder under `parent` (a folder of the data root that is neither the staged
// folder nor below it, nor below the place a moved folder came from); returns its new path.
Result<QString> pasteFolder(const AppPaths& paths, const QString& staged, const QString& parent);

// Puts a moved folder that was never pasted back where it came from (under a free name when
// that one is taken), or into the root when its parent is gone. Returns where it went, or ""
// when nothing waited.
Result<QString> putBackMovedFolder(const AppPaths& paths);

} // namespace vqx
