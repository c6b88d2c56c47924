#pragma once

#include "crypto/StrongKey.h"
#include "fs/Paths.h"
#include "fs/Result.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace vqx {
class ModCrypt;
class Store;
} // namespace vqx

namespace vqx::ops {

// What a conversion did or why it did nothing.
struct ConvertOutcome {
    bool converted = false;
    int folders = 0; // links files rewritten
    int sets = 0;
    QString error;                  // why nothing was converted (or the switch is left to finish)
    ErrorKind kind = ErrorKind::Io; // of the failure, when a file call failed
    QStringList unfit;    // sets whose texts the compatible form cannot hold ("/Folder: title")
    bool pending = false; // the switch was decided but not finished: the next run finishes it
    bool unfitRefused = false; // nothing converted only because of `unfit` (no `replace`)
};

// Rewrites every links file of the store in the other form and switches them all together
// through the journal in the application-data directory, with the key file (to the strong
// form: a new key file in, the password file emptied; to the compatible form: a new password
// file in, the key file emptied); an emptied file is removed once the switch is done. A kill
// or a full disk at any point leaves the store wholly in one form (the next settle finishes
// or undoes the switch). `store` is unlocked in its present form.
// A damaged links file refuses the conversion (its lost records would go for good). To the
// compatible form, sets holding a character Windows-1252 cannot store are listed in `unfit`
// and nothing changes unless `replace` (each such character is then stored as "?").
// `kdf`: the new key file's derivation cost (the calibrated one when not given). `progress`
// (done, total) is called after each links file is read and after each is written.
[[nodiscard]] ConvertOutcome convertStore(Store& store, bool toStrong, bool replace,
                                          const KdfParams* kdf = nullptr,
                                          const std::function<void(int, int)>& progress = {});

// A strong store's password change: the store key the unlocked store holds sealed under the new
// password (with `kdf`, or the parameters calibrated now) in a new key file, written whole in one
// atomic step. No links file changes.
[[nodiscard]] Status sealStoreKeyAnew(const Store& store, const QString& newPassword,
                                      const KdfParams* kdf = nullptr);

// Removes an emptied key file or password file a conversion left (killed after its switch).
void removeEmptiedFormFiles(const AppPaths& paths);

} // namespace vqx::ops
