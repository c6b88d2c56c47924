#pragma once

#include "fs/Paths.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace vqx::ops {

// What check finds in the files beside the folder tree: the application-data directory, the
// settings file and the password file, each read as the program reads it.
struct StoreFilesCheck {
    QStringList problems;        // one line each, naming the file
    bool passwordRecord = false; // the password file holds a whole record to check against
    bool dataDirUsable = false;  // the application-data directory exists and is one
    bool strong = false;         // the data root holds the key file (the strong form)
    bool keyFileSound = false;   // ... and it is whole and undamaged (no password needed)
};
StoreFilesCheck checkStoreFiles(const AppPaths& paths);

// What is wrong with a settings record as read (at most one byte past a whole record): its
// size, and fields the program could not use as they are. Never shows the remembered password.
QStringList settingsProblems(const QByteArray& bytes);

} // namespace vqx::ops
