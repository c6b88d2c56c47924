#pragma once

#include "fs/Result.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace vqx {

// A file set is the password file "VelFil.ini" in a base directory plus the data root
// "Vellumark QX" below it with every folder's links file. Besides the current set (the
// application-data directory) there are the back-up set (the back-up directory) and the undo
// set (the "UnDo" directory of the application-data directory).

QString undoDirOf(const QString& appDataDir);

// How many of the back-up set's two marker files exist: its password file, and the links file
// of its data root. 0 also when the directory is not set or missing.
int backupFileCount(const QString& backupDir);

// When the set at `base` was last written: the newer modification time of its two marker
// files (as above); nothing when neither exists.
std::optional<QDateTime> fileSetDate(const QString& base);

// Removes the undo set as one step (see deleteFileSet). Nothing to do when there is none.
Status discardUndoSet(const QString& appDataDir);

} // namespace vqx
