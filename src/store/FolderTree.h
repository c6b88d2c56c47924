#pragma once

#include <QString>
#include <QStringList>

namespace vqx {

// Immediate sub-directories of a directory, full paths, sorted by name ignoring case; symbolic
// links are not followed. `error` (when given) is set when the directory cannot be read.
QStringList subDirectories(const QString& dir, QString* error = nullptr);

// Extends a list that starts with directories by every directory below them, breadth-first.
// `error` is empty when every directory could be read.
QStringList ListFolderTree(const QStringList& start, QString& error);

} // namespace vqx
