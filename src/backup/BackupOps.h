#pragma once

#include "fs/Result.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace vqx {

class Store;

// Back-up, restore and undo of the whole store. Each replaces one file set with a copy of
// another through replaceFileSet (staged beside, swapped in with renames), so a failure or a
// kill leaves every set either as it was or wholly replaced.

// Why the back-up set cannot be restored, as the message window says it; "" when it can.
QString restoreRefusal(const QString& backupDir);
// Why the undo set cannot be brought back; "" when it can.
QString undoRefusal(const QString& appDataDir);

// Said when the window password in force does not open the set a restore or undo brought in:
// the window locks and takes that set's password.
QString restoredSetPasswordMessage();

// True when the password files of the two sets hold the same password (their first fields
// match); false when either is missing or unreadable.
bool sameWindowPassword(const QString& baseA, const QString& baseB);
// True when the sets of the two bases are under the same key: compatible sets under the same
// window password; strong sets of the same store (their key files name the same store id: the
// store key is made with it and kept over password changes). False when the forms differ or
// either is missing or unreadable.
bool sameStoreKey(const QString& baseA, const QString& baseB);

using Progress = std::function<void(int done, int total)>;

// The current set replaces the back-up set. `skipped` (when given) receives one line for each
// folder left out (a symbolic link is never followed).
Commit backUpStore(const QString& appDataDir, const QString& backupDir, const Progress& p = {},
                   QStringList* skipped = nullptr);
// The current set becomes the undo set, then the back-up set replaces the current set. When
// the second step fails the current set is as it was and the undo set holds a copy of it.
Commit restoreStore(const QString& appDataDir, const QString& backupDir, const Progress& p = {});
// The undo set replaces the current set and is then removed.
Commit undoRestore(const QString& appDataDir, const Progress& p = {});

// The same for the store's own file set. A restore or undo left decided but unfinished is for
// the caller to settle through the store (Store::settle), which refuses writes until it is.
Commit backUpStore(const Store& store, const QString& backupDir, const Progress& p = {},
                   QStringList* skipped = nullptr);
Commit restoreStore(const Store& store, const QString& backupDir, const Progress& p = {});
Commit undoRestore(const Store& store, const Progress& p = {});

} // namespace vqx
