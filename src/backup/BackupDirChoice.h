#pragma once

#include "fs/Paths.h"
#include "fs/Result.h"

#include <QString>

namespace vqx {

// The rules of choosing a back-up directory in the options window.

// Why `dir` cannot be the back-up directory, as the message window says it; "" when it can.
// Refused: the program's directory, and the application-data directory, a directory inside it
// or one that holds it (a back-up there would copy or replace the store itself). Links are
// resolved before comparing.
QString backupDirRefusal(const AppPaths& paths, const QString& dir);

// Checks that the directory takes new files: a file with a unique temporary name is written,
// synced and removed again. No file of the user's is ever touched.
Status backupDirAccessTest(const QString& dir);

// How much of a file set a directory holds: 1 for "VelFil.ini", 1 for a "Vellumark QX"
// directory.
int fileSetParts(const QString& dir);

// Asked when a newly chosen back-up directory holds a whole file set.
QString backupDirHasFilesQuestion();
// Said when the new back-up directory could not be taken.
QString backupDirNotSavedMessage();

} // namespace vqx
