/*
 * Checks a typed window password against a store in whichever of its two forms the store is in.
 * isStrongStore picks the path: with a key file the candidate goes to openStrongStore, which on
 * success gives the store key to the cipher service; otherwise the password file's record is
 * tested with the candidate. Each path fills an UnlockResult whose status starts as Unreadable, so
 * a failure that sets only a message reports Unreadable. openStore wraps checkWindowPassword and
 * keeps the password only when it is accepted.
 */
#include "ops/OpenStore.h"

#include "base/Module1.h"

#include "app/StoredSets.h"
#include "base/PasswordRecord.h"
#include "crypto/Ansi.h"
#include "crypto/ModCrypt.h"
#include "fs/FileIo.h"
#include "fs/FolderTree.h"
#include "store/FolderList.h"
#include "store/LinksReader.h"
#include "store/Store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <climits>
#include <map>

namespace vqx::ops {

// Both NoPassword outcomes below call this. The advice differs because a store that already holds
// sets opens only with its earlier password.
QString noPasswordMessage(const AppPaths& paths, bool fileExists) {
    const QString state =
        fileExists ? QStringLiteral("%1 holds no password record").arg(paths.passwordFile)
                   : QStringLiteral("no password file %1").arg(paths.passwordFile);
    // Whatever is typed first would become the password: right only for a store without sets.
    if (storeHasSets(paths.dataRoot))
        return QStringLiteral("%1: the password file is missing or damaged, but the store holds "
                              "sets saved under an earlier window password; Vellumark QX then "
                              "opens only with that password (and writes a new password file "
                              "for it)")
            .arg(state);
    return QStringLiteral("%1: the store has no window password yet; create it with "
                          "`vellumark-cli init`, or open Vellumark QX once to set it")
        .arg(state);
}

bool isStrongStore(const AppPaths& paths) {
    // A conversion to the compatible form switches in an empty key file, then removes it:
    // an empty file is no key file. Anything else there (a link included) is taken as one,
    // so that it is never read as a compatible store.
    const QFileInfo fi(keyFilePath(paths.dataRoot));
    // Examples: no file, or an empty plain file, gives false. A link (even to nothing), a
    // directory or a non-empty file gives true.
    return fi.isSymLink() || (fi.exists() && !(fi.isFile() && fi.size() == 0));
}

namespace {

UnlockResult openStrongStore(const AppPaths& paths, const QString& candidate, ModCrypt& crypt) {
    UnlockResult out;
    const QString file = keyFilePath(paths.dataRoot);
    // The read refuses links and is capped at one byte past a key file's size.
    auto bytes = readWholeFile(file, Links::Refuse, KeyFileInfo::kSize + 1);
    if (!bytes) {
        out.message = QStringLiteral("cannot read the key file %1: %2").arg(file, bytes.error());
        return out;
    }
    KeyOpen opened = openKeyFile(*bytes, candidate);
    switch (opened.fault) {
    case KeyFault::None:
        // The store key is moved, not copied, into the cipher service, which from then on uses the
        // strong form.
        crypt.setStrongStore(std::move(opened.storeKey), opened.info);
        out.status = Unlock::Accepted;
        return out;
    case KeyFault::WrongPassword:
        out.status = Unlock::Wrong;
        // These are the same words as the compatible form's wrong-password answer.
        out.message = QStringLiteral("Bad Password; Unable To Open Files.");
        return out;
    case KeyFault::Damaged:
        out.message = QStringLiteral("the key file %1 is damaged (%2); the store cannot be "
                                     "opened without it: put back a back-up copy of it")
                          .arg(file, opened.error);
        return out;
    // These fall through to the general message below, and the status stays Unreadable.
    case KeyFault::Unsupported:
    case KeyFault::NoResources:
        break;
    }
    out.message = QStringLiteral("the key file %1 cannot be opened: %2").arg(file, opened.error);
    return out;
}

} // namespace

// The key-file test comes first, so a store with a key file is never judged by a password file
// beside it.
UnlockResult checkWindowPassword(const AppPaths& paths, const QString& candidate, ModCrypt& crypt) {
    if (isStrongStore(paths))
        return openStrongStore(paths, candidate, crypt);
    UnlockResult out;
    if (!QFileInfo::exists(paths.passwordFile)) {
        out.status = Unlock::NoPassword;
        out.message = noPasswordMessage(paths, false);
        return out;
    }
    // There are two layers here. A read error leaves the status Unreadable, while a readable file
    // without a whole record gives an empty value, which is handled as NoPassword.
    auto record = PasswordRecord::readFile(paths.passwordFile);
    if (!record) {
        out.message = QStringLiteral("cannot read %1: %2").arg(paths.passwordFile, record.error());
        return out;
    }
    if (!record->has_value()) {
        out.status = Unlock::NoPassword;
        out.message = noPasswordMessage(paths, true);
        return out;
    }
    CryptSession session(crypt);
    if (!(**record).opensWith(crypt, candidate)) {
        out.status = Unlock::Wrong;
        out.message = QStringLiteral("Bad Password; Unable To Open Files.");
        return out;
    }
    out.status = Unlock::Accepted;
    return out;
}

// Only an accepted candidate is copied, through secretCopy, into the store's password. Other
// outcomes leave the password untouched.
UnlockResult openStore(Store& store, const QString& candidate) {
    UnlockResult r = checkWindowPassword(store.paths(), candidate, store.crypt());
    if (r.status == Unlock::Accepted)
        store.password() = secretCopy(candidate);
    return r;
}

} // namespace vqx::ops
