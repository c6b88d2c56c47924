#pragma once

#include <QString>
#include <QStringList>

namespace vqx {

// Immediate sub-directories of a directory, full paths, sorted by name ignoring case; names
// starting with "." are folders like any other (the store's files come from Windows, where
// such a name is not hidden). Symbolic links are not followed. `error` (when given) is set
// when the directory cannot be read. `skipped` (when given) receives one line for each entry
// that stands where a folder could and is left out: a link to a directory, or a link whose
// target is missing. Callers that only show the tree pass neither.
QStringList subDirectories(const QString& dir, QString* error = nullptr,
                           QStringList* skipped = nullptr);

// Extends a list that starts with directories by every directory below them, breadth-first.
// `error` is empty when every directory could be read. `skipped` (when given) receives what
// subDirectories leaves out, and one line for every directory that could not be read (not
// only the first).
QStringList ListFolderTree(const QStringList& start, QString& error,
                           QStringList* skipped = nullptr);

} // namespace vqx
