#pragma once

#include "fs/Paths.h"
#include "fs/Result.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace vqx {
class ModCrypt;
class Store;
} // namespace vqx

namespace vqx::ops {

enum class Unlock { Accepted, Wrong, NoPassword, Unreadable };
struct UnlockResult {
    Unlock status = Unlock::Unreadable;
    QString message; // why it was not accepted
};

// Checks a candidate against the password file "VelFil.ini" as the unlock does: the first
// field decrypted with the candidate must give the candidate. A file shorter than one record
// holds no password. Nothing else is read or written.
UnlockResult checkWindowPassword(const AppPaths& paths, const QString& candidate, ModCrypt& crypt);
// A store in the strong form (its data root holds a key file that is not empty, or something
// in its place):
// checkWindowPassword then opens the key file with the candidate and, on success, gives the
// cipher service the store key, so every folder file is read and written in the strong form.
bool isStrongStore(const AppPaths& paths);
// What to tell the user when the password file is missing (or holds no record): how the store
// gets a password, which depends on whether it already holds sets.
QString noPasswordMessage(const AppPaths& paths, bool fileExists);

// Opens `store` (its paths set) with the password typed: on success the store holds the
// password and its cipher is ready for the store's form, so every operation below reads and
// writes the store's own form. On any other outcome the store holds no password.
[[nodiscard]] UnlockResult openStore(Store& store, const QString& candidate);

} // namespace vqx::ops
