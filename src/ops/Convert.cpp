/*
 * Converts an unlocked store between its strong form (a key file holding a store key) and its
 * compatible form (a password file), and reseals the strong key under a new password. convertStore
 * reads every links folder, decrypts each password with the store's present cipher and re-encrypts
 * it with a target cipher, keeping the results in memory until every folder has read cleanly. It
 * then stages each new links file, the new form file and an empty old form file through a
 * FileSwitch journal, and commits them together. The ciphers gathered in `folders` are wiped
 * before each return that follows the read. removeEmptiedFormFiles clears zero-length form files
 * that a switch left behind.
 */
#include "ops/Convert.h"

#include "app/AppState.h"
#include "backup/FileSets.h"
#include "base/PasswordRecord.h"
#include "crypto/Ansi.h"
#include "crypto/ModCrypt.h"
#include "fs/FileIo.h"
#include "ops/OpenStore.h"
#include "store/FolderList.h"
#include "store/Store.h"
#include "store/StoreFolders.h"
#include "transfer/TransferSet.h"

#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace vqx::ops {

using transfer::shown;

namespace {

// One links file's path, with its records re-encrypted for the target form and held until staging.
struct Folder {
    QString file;
    std::vector<LinksRecord> records; // passwords in the memory form of the target's cipher
};

// A zero-length regular file at `path` is removed (never through a link).
void removeIfEmpty(const QString& path) {
    // isSymLink is checked first, so a link is left in place even when it points at an empty file.
    const QFileInfo fi(path);
    if (!fi.isSymLink() && fi.isFile() && fi.size() == 0)
        ::unlink(QFile::encodeName(path).constData());
}

} // namespace

Status sealStoreKeyAnew(const Store& store, const QString& newPassword, const KdfParams* kdf) {
    const AppPaths& paths = store.paths();
    const ModCrypt& crypt = store.crypt();
    // The same store key and info are sealed under the new password; an empty result is the only
    // failure sign here.
    const QByteArray file = rewrapKeyFile(crypt.strongInfo(), crypt.strongKey(), newPassword, kdf);
    if (file.isEmpty())
        return Status::failure(
            QStringLiteral("the key could not be sealed under the new password"));
    // The key file is written whole, so the old one stays until the new one is complete; links
    // files need no change because the store key is the same.
    if (const Status w = writeFileAtomic(keyFilePath(paths.dataRoot), file); !w)
        return Status::failure(
            QStringLiteral("cannot write %1: %2").arg(keyFilePath(paths.dataRoot), w.error()));
    return {};
}

void removeEmptiedFormFiles(const AppPaths& paths) {
    // Both paths are checked because the caller need not know which form was left; only a
    // zero-length file is removed.
    removeIfEmpty(keyFilePath(paths.dataRoot));
    removeIfEmpty(paths.passwordFile);
}

ConvertOutcome convertStore(Store& store, bool toStrong, bool replace, const KdfParams* kdf,
                            const std::function<void(int, int)>& progress) {
    const AppPaths& paths = store.paths();
    ModCrypt& crypt = store.crypt();
    const QString& password = store.password();
    ConvertOutcome out;
    // Converting to the present form is refused before any file is read.
    if (crypt.strong() == toStrong) {
        out.error = QStringLiteral("the store is already in the %1 form")
                        .arg(toStrong ? QStringLiteral("strong") : QStringLiteral("compatible"));
        return out;
    }
    // The target form's cipher: a new store key, or RC4 under the window password.
    ModCrypt target;
    QByteArray formFile; // the new key file or password file
    // Both sessions stay open for the whole call: records are decrypted with `crypt` and
    // re-encrypted with `target` during the scan, and encoded with `target` again while staging.
    CryptSession targetSession(target);
    CryptSession session(crypt);
    if (toStrong) {
        // The new key is sealed under the present store password, so the same password opens the
        // converted store.
        KeyCreate key = createKeyFile(password, kdf);
        if (!key.ok()) {
            out.error = QStringLiteral("cannot make the key file: %1").arg(key.error);
            return out;
        }
        formFile = key.file;
        target.setStrongStore(std::move(key.storeKey), key.info);
    } else {
        // The record is checked at once, so a password file that could not open the store is never
        // staged.
        const PasswordRecord record = PasswordRecord::make(target, password, kDefaultCheckValue);
        if (!record.opensWith(target, password)) {
            out.error = QStringLiteral("the password record did not check out");
            return out;
        }
        formFile = record.toBytes();
    }

    const StoreTree tree = storeFolders(paths);
    // A folder that cannot be listed would stay in the old form, so any skipped folder stops the
    // conversion.
    if (!tree.skipped.isEmpty()) {
        out.error = QStringLiteral("a folder cannot be read (%1); nothing was converted")
                        .arg(tree.skipped.join(QStringLiteral("; ")));
        return out;
    }
    std::vector<Folder> folders;
    QStringList problems;
    // Each folder counts twice, once when read and once when written. For example, 3 folders give
    // 6 steps, and steps 1 to 3 are reported while reading.
    const int steps = 2 * int(tree.folders.size());
    int step = 0;
    auto advance = [&] {
        if (progress)
            progress(++step, steps);
    };
    for (const QString& dir : tree.folders) {
        Folder f{linksFilePath(dir), {}};
        const QString label = QLatin1Char('/') + folderNames(paths, dir).join(QLatin1Char('/'));
        const FolderScan scan = scanFolderRecords(store, dir, [&](LinksRecord&& r) {
            // To the compatible form, every text field and the clear password are checked against
            // Windows-1252. A set that fails is listed, not dropped.
            QString clear = crypt.DecryptStr(r.passwordCipher, password);
            if (!toStrong) {
                const bool fits = isAnsiStorable(r.title) && isAnsiStorable(r.url) &&
                                  isAnsiStorable(r.username) && isAnsiStorable(clear) &&
                                  isAnsiStorable(r.userBox) && isAnsiStorable(r.userId) &&
                                  isAnsiStorable(r.passBox) && isAnsiStorable(r.passId);
                if (!fits)
                    out.unfit << QStringLiteral("%1: %2").arg(label, shown(r.title));
            }
            // The old cipher is wiped before it is replaced, and the clear text right after use.
            wipe(r.passwordCipher);
            r.passwordCipher = target.EncryptStr(clear, password);
            wipe(clear);
            f.records.push_back(std::move(r));
        });
        problems << scan.problems;
        advance();
        // A negative fileSize leaves the folder out of `folders`, so it is neither counted nor
        // staged, but its scan problems still count.
        if (scan.fileSize >= 0) {
            out.sets += int(f.records.size());
            folders.push_back(std::move(f));
        }
    }
    auto wipeAll = [&folders] {
        for (Folder& f : folders)
            for (LinksRecord& r : f.records)
                wipe(r.passwordCipher);
    };
    // Any scan problem refuses the whole conversion, since records lost from a damaged file would
    // not carry over.
    if (!problems.isEmpty()) {
        wipeAll();
        out.error = QStringLiteral("damaged links files (run the check command; the sets they "
                                   "lost would go for good): %1; nothing was converted")
                        .arg(problems.join(QStringLiteral("; ")));
        return out;
    }
    // Unfit sets refuse the conversion only without `replace`; with it, they are encoded anyway
    // and `unfit` still lists them.
    if (!out.unfit.isEmpty() && !replace) {
        wipeAll();
        out.unfitRefused = true;
        out.error = QStringLiteral("%1 set(s) hold characters Windows-1252 cannot store; "
                                   "nothing was converted (--replace stores each as \"?\")")
                        .arg(out.unfit.size());
        return out;
    }

    // Every file is staged beside its original, then all are switched together.
    FileSwitch change(switchJournalPath(paths.appDataDir));
    const QString keyFile = keyFilePath(paths.dataRoot);
    const QString newForm = toStrong ? keyFile : paths.passwordFile;
    const QString oldForm = toStrong ? paths.passwordFile : keyFile;
    QStringList files;
    for (const Folder& f : folders)
        files << f.file;
    // The journal must name every file before staging: each links file, then the new form file and
    // the old one.
    files << newForm << oldForm;
    // Each failure after declaring abandons the switch, so no staged file is switched in, and the
    // file call's ErrorKind is reported.
    auto fail = [&](const QString& error, ErrorKind kind = ErrorKind::Io) {
        wipeAll();
        change.abandon();
        out.error = error;
        out.kind = kind;
        return out;
    };
    if (const Status s = change.declare(files); !s)
        return fail(QStringLiteral("cannot record the change: %1").arg(s.error()), s.kind());
    for (const Folder& f : folders) {
        const Status staged = change.stage(f.file, [&](QIODevice& device) -> Status {
            // The strong form seals a folder as one encoded whole. The compatible form writes
            // fixed-size records one after another, and a record of any other size means the
            // target cipher gave nothing.
            if (toStrong) {
                auto bytes = encodeStrongFolder(
                    f.records.size(), [&f](size_t i) { return f.records[i]; }, target);
                if (!bytes)
                    return Status::failure(bytes.error());
                return writeAll(device, *bytes);
            }
            for (const LinksRecord& r : f.records) {
                const QByteArray record = encodeLinksRecord(r, target, password);
                if (record.size() != LinksRecord::kSize)
                    return Status::failure(QStringLiteral("the cipher service was not ready"));
                if (const Status w = writeAll(device, record); !w)
                    return w;
            }
            return Status();
        });
        if (!staged)
            return fail(QStringLiteral("cannot write %1: %2").arg(f.file, staged.error()),
                        staged.kind());
        advance();
    }
    // The emptied file of the old form is switched with the rest; it is removed afterwards.
    if (const Status s = change.stage(newForm, formFile); !s)
        return fail(QStringLiteral("cannot write %1: %2").arg(newForm, s.error()), s.kind());
    // The old form file is staged empty rather than deleted, so it changes in the same switch as
    // the rest.
    if (const Status s = change.stage(oldForm, QByteArray()); !s)
        return fail(QStringLiteral("cannot write %1: %2").arg(oldForm, s.error()), s.kind());
    wipeAll();
    // A failed commit may leave the switch decided; `pending` reports it unfinished so the next
    // run can complete it.
    if (const Commit c = change.commit(); !c) {
        out.pending = c.unfinished();
        out.error = QStringLiteral("cannot switch to the converted files: %1").arg(c.error());
        out.kind = c.errorKind();
        return out;
    }
    // Only after a successful commit is the zero-length old form file removed; if this step is
    // missed, removeEmptiedFormFiles clears it later.
    removeIfEmpty(oldForm);
    out.converted = true;
    out.folders = int(folders.size());
    return out;
}

} // namespace vqx::ops
