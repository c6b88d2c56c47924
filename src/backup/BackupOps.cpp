/*
 * Guards and runs the three whole-store copies: backing up the current file set, restoring a
 * back-up over it, and undoing that restore. Each operation first checks its sets and, for back-up
 * and restore, that the two directories do not overlap. It then hands the copy to replaceFileSet.
 * A restore is two copies in a row, the current set into the undo directory and then the back-up
 * set over the current one, with one progress callback spread over both. The key comparisons tell
 * whether two sets open with the same password or store key.
 */
#include "backup/BackupOps.h"

#include "backup/FileSets.h"
#include "base/Messages.h"
#include "base/PasswordRecord.h"
#include "crypto/StrongKey.h"
#include "fs/FileIo.h"
#include "fs/Paths.h"
#include "fs/SetSwap.h"
#include "store/Store.h"

#include <QDir>
#include <QFileInfo>

#include <optional>

namespace vqx {

namespace {

const QString e;

// A symbolic link to a directory is refused, as are an empty path, a missing path and a plain
// file.
bool realDir(const QString& path) {
    const QFileInfo fi(path);
    return !path.isEmpty() && fi.isDir() && !fi.isSymLink();
}

// Links and dots are resolved when the directory exists; when it does not, canonicalPath is empty
// and the cleaned absolute path is used instead. The trailing slash keeps prefix tests to whole
// components: "/a/b/" does not start with "/a/bc/", nor the reverse.
QString canonical(const QString& dir) {
    const QString c = QDir(dir).canonicalPath();
    return (c.isEmpty() ? QDir::cleanPath(QFileInfo(dir).absoluteFilePath()) : c) +
           QLatin1Char('/');
}

// The back-up directory may be neither the application-data directory, nor inside it, nor
// hold it: a set copied there would copy or replace itself.
Status separate(const QString& appDataDir, const QString& backupDir) {
    // Example: "/d/app" and "/d/app/bk" give "/d/app/" and "/d/app/bk/"; the second starts with
    // the first, so this fails. Equal paths fail too.
    const QString a = canonical(appDataDir);
    const QString b = canonical(backupDir);
    if (a.startsWith(b) || b.startsWith(a))
        return Status::failure(
            QStringLiteral("the back-up directory %1 and the application-data directory %2 "
                           "overlap")
                .arg(backupDir, appDataDir));
    return {};
}

} // namespace

bool sameWindowPassword(const QString& baseA, const QString& baseB) {
    // The outer result fails on an unreadable file, and the inner optional is empty when the file
    // holds no record; both must hold on each side before the fields are compared.
    const auto a = PasswordRecord::readFile(joinPath(baseA, kPasswordFileName));
    const auto b = PasswordRecord::readFile(joinPath(baseB, kPasswordFileName));
    // The first field is the password encrypted under itself: equal fields, equal keys.
    return a && b && a->has_value() && b->has_value() && (**a).checkCipher == (**b).checkCipher;
}

QString restoredSetPasswordMessage() {
    return msgLines({e, e, e, QStringLiteral("The Restored Files Use Another Password."),
                     QStringLiteral("Please Enter The Password Of The Restored Files.")});
}

namespace {
// A set of a strong store has its key file in the data root in place of a password file.
bool strongSet(const QString& base) {
    // Only a regular file that is not empty counts, so an empty key file leaves the set treated as
    // a password-file set.
    const QFileInfo key(joinPath(joinPath(base, kDataRootName), kKeyFileName));
    return key.isFile() && key.size() > 0;
}
} // namespace

bool sameStoreKey(const QString& baseA, const QString& baseB) {
    const bool strongA = strongSet(baseA);
    // A strong set and a password-file set are never taken as sharing a key, whatever their
    // passwords.
    if (strongA != strongSet(baseB))
        return false;
    if (!strongA)
        return sameWindowPassword(baseA, baseB);
    // An unreadable key file, or one readKeyFile rejects, gives nothing, and nothing on either
    // side makes the sets differ.
    const auto storeId = [](const QString& base) -> std::optional<QByteArray> {
        const auto bytes = readWholeFile(joinPath(joinPath(base, kDataRootName), kKeyFileName));
        if (!bytes)
            return std::nullopt;
        const KeyOpen read = readKeyFile(*bytes);
        if (!read.ok())
            return std::nullopt;
        return QByteArray(reinterpret_cast<const char*>(read.info.storeId.data()),
                          qsizetype(read.info.storeId.size()));
    };
    const auto a = storeId(baseA);
    const auto b = storeId(baseB);
    return a && b && *a == *b;
}

QString restoreRefusal(const QString& backupDir) {
    const QString head = QStringLiteral("Can't Restore Files: ");
    // The checks run in order and only the first failure is reported; a set passes with either a
    // password file or a non-empty key file.
    if (!realDir(backupDir))
        return msgLines({e, e, e, head, QStringLiteral("No Back-Up Directory Exists."), e});
    if (!QFileInfo(joinPath(backupDir, kDataRootName)).isDir())
        return msgLines({e, e, e, head, QStringLiteral("No Back-Up Directory Files"),
                         QStringLiteral("(Root Dir Missing)")});
    if (!QFileInfo(joinPath(backupDir, kPasswordFileName)).isFile() && !strongSet(backupDir))
        return msgLines({e, e, e, head, QStringLiteral("No Back-Up Directory Files"),
                         QStringLiteral("(Ini File Missing)")});
    return {};
}

QString undoRefusal(const QString& appDataDir) {
    const QString undo = undoDirOf(appDataDir);
    const QString head = QStringLiteral("Can't Undo Files: ");
    if (!realDir(undo))
        return msgLines({e, e, e, head, QStringLiteral("No UnDo Directory Exists."), e});
    if (!QFileInfo(joinPath(undo, kDataRootName)).isDir())
        return msgLines({e, e, e, head, QStringLiteral("Undo Directory Root Dir Missing"), e});
    if (!QFileInfo(joinPath(undo, kPasswordFileName)).isFile() && !strongSet(undo))
        return msgLines({e, e, e, head, QStringLiteral("Undo Directory Ini File Missing"), e});
    return {};
}

Commit backUpStore(const QString& appDataDir, const QString& backupDir, const Progress& p,
                   QStringList* skipped) {
    if (!realDir(backupDir))
        return Status::failure(QStringLiteral("no back-up directory %1").arg(backupDir));
    if (const Status s = separate(appDataDir, backupDir); !s)
        return s;
    return replaceFileSet(appDataDir, backupDir, p, skipped);
}

Commit restoreStore(const QString& appDataDir, const QString& backupDir, const Progress& p) {
    // The refusal is a message-window text padded with blank lines; trimming keeps only its words
    // for the status.
    if (const QString refusal = restoreRefusal(backupDir); !refusal.isEmpty())
        return Status::failure(refusal.trimmed());
    if (const Status s = separate(appDataDir, backupDir); !s)
        return s;
    // Each half reports its own progress; together they count as one run.
    const auto half = [&p](int base) -> Progress {
        if (!p)
            return {};
        // Example: with total 10, done 3 is reported as 3 of 20 by the first half and as 13 of 20
        // by the second, so the bar runs once from 0 to 20. A null p gives null halves.
        return [&p, base](int done, int total) { p(base * total + done, 2 * total); };
    };
    if (const Commit kept = replaceFileSet(appDataDir, undoDirOf(appDataDir), half(0)); !kept) {
        // A copy left half swapped in the undo set is not a change of the store: it is
        // completed here (or by the next restore), and the current set is as it was.
        if (!kept.unfinished())
            return kept;
        // The half-done swap in the undo directory is settled before the current set is
        // overwritten; if it cannot be, the restore stops with the current set untouched.
        if (const Status settled = completePendingSwap(undoDirOf(appDataDir)); !settled)
            return settled;
    }
    return replaceFileSet(backupDir, appDataDir, half(1));
}

Commit undoRestore(const QString& appDataDir, const Progress& p) {
    if (const QString refusal = undoRefusal(appDataDir); !refusal.isEmpty())
        return Status::failure(refusal.trimmed());
    const QString undo = undoDirOf(appDataDir);
    // If the copy back fails, the undo set stays for another try; it is deleted only after the
    // current set was replaced.
    if (const Commit back = replaceFileSet(undo, appDataDir, p); !back)
        return back;
    return deleteFileSet(undo);
}

Commit backUpStore(const Store& store, const QString& backupDir, const Progress& p,
                   QStringList* skipped) {
    return backUpStore(store.paths().appDataDir, backupDir, p, skipped);
}

Commit restoreStore(const Store& store, const QString& backupDir, const Progress& p) {
    return restoreStore(store.paths().appDataDir, backupDir, p);
}

Commit undoRestore(const Store& store, const Progress& p) {
    return undoRestore(store.paths().appDataDir, p);
}

} // namespace vqx
