#pragma once

#include "fs/Result.h"

#include <QDateTime>
#include <QString>

namespace vqx {

struct AppPaths;
class ModCrypt;
struct Settings;
struct KdfParams;

// Resets the window password of a store whose password is forgotten. The old password file
// and the data root are moved, not deleted, into a new dated folder of the application-data
// directory, so that they can be opened again should the password come back; the new store's
// files for the default password are written there first and take the old ones' place last,
// and the time is recorded in the settings. The store keeps its form: a compatible store gets
// a password file and an empty data root, a strong one a data root holding a new key file
// (a new store key sealed under the default password with `kdf`, or the cost calibrated on
// this machine when not given) and no password file. A failure before the old files have
// moved leaves the store as it was. Returns the folder the old files went to.
Result<QString> resetStorePassword(const AppPaths& paths, ModCrypt& crypt,
                                   const QString& defaultPassword, Settings& settings,
                                   const QDateTime& now, const KdfParams* kdf = nullptr);

// Brings a reset that a killed process left behind to an end, before the store is read: with
// both the old password file and the data root moved, the new store's files go into place;
// with only the data root moved, it is put back. Nothing to do when no reset was interrupted.
// Describes what it did in `done`.
Status completePendingReset(const AppPaths& paths, QString* done = nullptr);
// True when a reset was cut short (its new password file still waits in a dated folder).
bool resetPending(const AppPaths& paths);

} // namespace vqx
