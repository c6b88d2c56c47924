#pragma once

#include "fs/Paths.h"
#include "fs/Result.h"

#include <QStringList>

namespace vqx {

// What a killed process may have left half done in a store, settled in this order before
// anything of the store is read: a change of several files (the switch journal), a replacement
// of the whole set (the swap journal), a reset of the window password. The program's start-up
// and every vellumark-cli run that may take the store's lock call these; only the holder of
// the lock may settle.
bool interruptedChangePending(const AppPaths& paths);
// One line per change finished or undone in `done`. A failure says which kind of change could
// not be finished; what is left waits for the next run.
Status settleInterruptedChanges(const AppPaths& paths, QStringList& done);

// A back-up (or any replacement of the set in `backupDir`) that a killed process left between
// its renames is finished, so that the back-up set is whole again (a restore would otherwise
// find no data root). What was done goes into `done`. Nothing to do without a back-up
// directory or without a journal in it.
Status settleBackupSet(const QString& backupDir, QStringList& done);

// The back-up directory setting as the program takes it at start-up: empty when it is unset,
// starts with a NUL (never set) or names no directory.
QString usableBackupDir(const QString& setting);
// The back-up directory the settings file of the store names (as usableBackupDir), for a run
// that does not hold the settings itself (the command-line tool); empty when the file cannot
// be read.
QString settingsBackupDir(const AppPaths& paths);
// True when a replacement of the set in `backupDir` waits to be finished (its journal is there).
bool backupSetPending(const QString& backupDir);

} // namespace vqx
