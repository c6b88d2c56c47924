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

// What a strong store's password change did or why it did nothing.
struct StrongPasswordChange {
    bool changed = false;
    int folders = 0; // links files of the store's folders sealed anew
    int others = 0;  // other files of the store sealed anew: conflict copies, moved sets waiting,
                     // a folder staged to be pasted
    int sets = 0;
    QString error;                  // why the password was not changed (or the switch is left)
    ErrorKind kind = ErrorKind::Io; // of the failure
    bool pending = false; // the switch was decided but not finished: the next run finishes it
    QStringList notes;    // files left under the old key, each named with why
    SecretBytes storeKey; // the new store key, when changed (for the caller's cipher)
    KeyFileInfo info;     // the new key file's layout, when changed
};

// A strong store's password change: a new random store key (with a new store id) sealed under
// `newPassword` (with `kdf`, or the parameters calibrated now), and everything of the store
// sealed under the key the unlocked `store` holds read and sealed anew under the new one: every
// folder's links file, the conflict copies of this store beside them, moved sets waiting to be
// pasted and a folder staged to be pasted. The new key file and all of those are switched
// together through the journal, as a conversion does, so a kill or a full disk leaves the
// store wholly under one of the two passwords. A damaged file refuses the change, naming it
// (its lost sets would go for good). The store's cipher is not changed: on success the caller
// hands it the new key (`storeKey`, `info`). `progress` (done, total) as for a conversion.
[[nodiscard]] StrongPasswordChange
rekeyStrongStore(Store& store, const QString& newPassword, const KdfParams* kdf = nullptr,
                 const std::function<void(int, int)>& progress = {});

// Removes an emptied key file or password file a conversion left (killed after its switch).
void removeEmptiedFormFiles(const AppPaths& paths);

} // namespace vqx::ops
