#include "backup/PasswordReset.h"

#include "base/OleDate.h"
#include "base/PasswordRecord.h"
#include "base/SettingsRecord.h"
#include "crypto/ModCrypt.h"
#include "crypto/StrongKey.h"
#include "fs/FileIo.h"
#include "fs/Paths.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace vqx {

namespace {
// A reset cut short says where the old files are; whatever was moved stays there.
QString movedNote(const QString& error, const QString& kept) {
    return error + QStringLiteral("\r\nYour Old Files Are In: ") + QDir::toNativeSeparators(kept);
}

// The new password file of a reset is written into the dated folder before anything is moved,
// and renamed into place last: while it is there, the reset is unfinished.
QString resetStagedFile(const QString& kept) {
    return stagedPath(joinPath(kept, kPasswordFileName));
}

// A strong store's new data root, holding its new key file, is made in the dated folder and
// takes the data root's place last, in one rename: while its key file is there, the reset is
// unfinished.
QString resetStagedRoot(const QString& kept) {
    return joinPath(kept, QStringLiteral(".") + kDataRootName + QStringLiteral(".new"));
}

// The new store's files are whole: a password file, or a new data root with its key file.
bool resetStaged(const QString& kept) {
    for (const QString& f :
         {resetStagedFile(kept), joinPath(resetStagedRoot(kept), kKeyFileName)}) {
        const QFileInfo fi(f);
        if (fi.isFile() && !fi.isSymLink())
            return true;
    }
    return false;
}

// Removes the new files of a reset (and what their writes left) and the dated folder when
// nothing else is in it.
void dropResetStaging(const QString& kept) {
    const QString staged = resetStagedFile(kept);
    const QString key = joinPath(resetStagedRoot(kept), kKeyFileName);
    for (const QString& f : {stagedPath(staged), staged, stagedPath(key), key})
        QFile::remove(f);
    QDir().rmdir(resetStagedRoot(kept));
    QDir().rmdir(kept);
}

// The store is in the strong form while its data root holds a key file that is not empty (an
// empty one is what a conversion to the compatible form leaves for a moment).
bool strongStore(const AppPaths& paths) {
    const QFileInfo key(joinPath(paths.dataRoot, kKeyFileName));
    return key.isSymLink() || (key.exists() && !(key.isFile() && key.size() == 0));
}

// Writes the new store's files for the default password into the dated folder: a password
// file, or for a strong store a data root holding a new key file that opens with it (a new
// store key, as a new strong store gets one).
Status stageNewStore(const QString& kept, bool strong, ModCrypt& crypt,
                     const QString& defaultPassword, const KdfParams* kdf) {
    if (!strong) {
        CryptSession session(crypt);
        return PasswordRecord::make(crypt, defaultPassword, kDefaultCheckValue)
            .writeFile(resetStagedFile(kept));
    }
    KeyCreate key = createKeyFile(defaultPassword, kdf);
    key.storeKey.wipe(); // only the file is needed: the store key is taken at the unlock
    if (!key.ok())
        return Status::failure(key.error);
    KeyOpen check = openKeyFile(key.file, defaultPassword);
    check.storeKey.wipe();
    if (!check.ok()) // never a key file nobody can open
        return Status::failure(QStringLiteral("the new key file did not open"));
    if (const Status made = makeOwnerDir(resetStagedRoot(kept)); !made)
        return made;
    return writeFileAtomic(joinPath(resetStagedRoot(kept), kKeyFileName), key.file);
}

// The renames of a reset reach the disk: the dated folder, the application-data directory and
// the directory that holds the data root.
Status syncReset(const AppPaths& paths, const QString& kept) {
    for (const QString& dir : {kept, paths.appDataDir, QFileInfo(paths.dataRoot).absolutePath()})
        if (const Status s = syncDirectory(dir); !s)
            return s;
    return {};
}

} // namespace

Result<QString> resetStorePassword(const AppPaths& paths, ModCrypt& crypt,
                                   const QString& defaultPassword, Settings& settings,
                                   const QDateTime& now, const KdfParams* kdf) {
    const bool strong = strongStore(paths);
    // A folder of its own, never one that exists already.
    const QString stem =
        joinPath(paths.appDataDir, QStringLiteral("Password Reset ") +
                                       now.toString(QStringLiteral("yyyy-MM-dd hh.mm.ss")));
    QString kept = stem;
    for (int n = 2; present(kept); ++n)
        kept = stem + QStringLiteral(" (%1)").arg(n);
    if (const Status made = makeOwnerDir(kept); !made)
        return Result<QString>::failure(made.error());

    // The new files are written first, so that a full disk fails the reset before anything of
    // the store has moved.
    if (const Status written = stageNewStore(kept, strong, crypt, defaultPassword, kdf); !written) {
        dropResetStaging(kept);
        return Result<QString>::failure(written.error());
    }
    // The data root goes first, then the password file, then the new files into their place. A
    // kill in between is settled by completePendingReset at the next start: the data root alone
    // moved is put back; both moved, the new files go into place.
    for (const auto& [from, name] : {std::pair{paths.dataRoot, kDataRootName},
                                     std::pair{paths.passwordFile, kPasswordFileName}}) {
        if (!present(from))
            continue;
        if (!QDir().rename(from, joinPath(kept, name))) {
            const QString error = QStringLiteral("cannot move %1 to %2").arg(from, kept);
            if (const Status back = completePendingReset(paths); !back)
                return Result<QString>::failure(
                    movedNote(error + QStringLiteral("; ") + back.error(), kept));
            return Result<QString>::failure(error);
        }
    }
    const QString staged = strong ? resetStagedRoot(kept) : resetStagedFile(kept);
    const QString target = strong ? paths.dataRoot : paths.passwordFile;
    if (!QDir().rename(staged, target))
        return Result<QString>::failure(
            movedNote(QStringLiteral("cannot move %1 to %2").arg(staged, target), kept));
    settings.PassDeleteTime = toOleDate(now);
    if (const Status made = makeOwnerDir(paths.dataRoot); !made)
        return Result<QString>::failure(movedNote(made.error(), kept));
    if (const Status synced = syncReset(paths, kept); !synced)
        return Result<QString>::failure(movedNote(synced.error(), kept));
    return kept;
}

bool resetPending(const AppPaths& paths) {
    const QStringList names =
        QDir(paths.appDataDir)
            .entryList({QStringLiteral("Password Reset *")}, QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        const QString kept = joinPath(paths.appDataDir, name);
        const QString staged = resetStagedFile(kept);
        if (present(staged) || present(stagedPath(staged)) || present(resetStagedRoot(kept)))
            return true;
    }
    return false;
}

Status completePendingReset(const AppPaths& paths, QString* done) {
    const QStringList names =
        QDir(paths.appDataDir)
            .entryList({QStringLiteral("Password Reset *")}, QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        const QString kept = joinPath(paths.appDataDir, name);
        const QString staged = resetStagedFile(kept);
        if (!resetStaged(kept)) {
            // Killed before the new files were whole: nothing of the store moved.
            const QStringList staging = {QFileInfo(stagedPath(staged)).fileName(),
                                         QFileInfo(resetStagedRoot(kept)).fileName()};
            const QStringList left =
                QDir(kept).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
            if (std::all_of(left.begin(), left.end(),
                            [&](const QString& n) { return staging.contains(n); }))
                dropResetStaging(kept);
            continue;
        }
        const QString keptRoot = joinPath(kept, kDataRootName);
        if (!present(paths.passwordFile) && !present(paths.dataRoot)) {
            // Both old parts are in the dated folder: the reset is finished, in the form the
            // new files have.
            const bool strong = !QFileInfo(staged).isFile();
            const QString from = strong ? resetStagedRoot(kept) : staged;
            const QString to = strong ? paths.dataRoot : paths.passwordFile;
            if (!QDir().rename(from, to))
                return Status::failure(QStringLiteral("cannot move %1 to %2").arg(from, to));
            if (const Status made = makeOwnerDir(paths.dataRoot); !made)
                return made;
            if (const Status synced = syncReset(paths, kept); !synced)
                return synced;
            if (done)
                *done = QStringLiteral("finished an interrupted reset of the window password; "
                                       "the old files are in %1")
                            .arg(QDir::toNativeSeparators(kept));
            continue;
        }
        // The old password file is still in place: the reset is undone.
        if (!present(paths.dataRoot) && present(keptRoot)) {
            if (!QDir().rename(keptRoot, paths.dataRoot))
                return Status::failure(
                    QStringLiteral("cannot move %1 back to %2").arg(keptRoot, paths.dataRoot));
            if (const Status synced = syncReset(paths, kept); !synced)
                return synced;
            if (done)
                *done = QStringLiteral("undid an interrupted reset of the window password; the "
                                       "old files are back in place");
        }
        dropResetStaging(kept);
    }
    return {};
}

} // namespace vqx