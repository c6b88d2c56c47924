#pragma once

#include "crypto/StrongKey.h"
#include "fs/Paths.h"
#include "fs/Result.h"

#include <QString>

namespace vqx {
class ModCrypt;
}

namespace vqx::ops {

// Why no new store may be made at these paths, or "" when it may: a store exists (a password
// file holding a record, or a folder or links file in the data root), or something is in the
// way that the program would not start with (a link or a plain file where a directory belongs,
// anything but a plain file where a store file belongs).
QString initRefusal(const AppPaths& paths);

// Why `password` cannot be a window password, or "" when it can. The program trims blanks
// from what is typed, so the password is taken trimmed.
QString newPasswordRefusal(const QString& password);

// Makes a new, empty store: the application-data directory and the data root readable by their
// owner only, a settings record the program starts from as after its first run (unless a used
// one is there), and the password file for `password` with the check value a new password file
// gets. The caller has checked initRefusal and newPasswordRefusal.
[[nodiscard]] Status createStore(const AppPaths& paths, const QString& password);
// The same store in the strong form: the key file (a random store key sealed under the
// password with parameters tuned to this machine, or `kdf` when given) in the data root, and no
// password file (its quick check would let the password be guessed without the derivation).
Status createStrongStore(const AppPaths& paths, const QString& password,
                         const KdfParams* kdf = nullptr);

} // namespace vqx::ops
