#include "ops/Convert.h"

#include "app/AppState.h"
#include "backup/FileSets.h"
#include "base/PasswordRecord.h"
#include "crypto/Ansi.h"
#include "crypto/ModCrypt.h"
#include "fs/FileIo.h"
#include "ops/OpenStore.h"
#include "store/FolderList.h"
#include "store/FolderStaging.h"
#include "store/MovedSets.h"
#include "store/Store.h"
#include "store/StoreFolders.h"
#include "transfer/TransferSet.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <optional>
#include <utility>

#include <unistd.h>

namespace vqx::ops {

using transfer::shown;

namespace {

struct Folder {
    QString file;
    std::vector<LinksRecord> records; // passwords in the memory form of the target's cipher
};

// The links files of a store rewrite as read, their passwords wiped however the rewrite ends.
struct Rewrite {
    std::vector<Folder> folders;
    QStringList problems; // damaged files and records, read errors
    int sets = 0;
    Rewrite() = default;
    Rewrite(const Rewrite&) = delete;
    Rewrite& operator=(const Rewrite&) = delete;
    ~Rewrite() {
        for (Folder& f : folders)
            for (LinksRecord& r : f.records)
                wipe(r.passwordCipher);
    }
};

// Why a store rewrite did nothing, or did not finish.
struct RewriteFailure {
    QString error;
    ErrorKind kind = ErrorKind::Io;
    bool pending = false; // decided but not finished: the next settle finishes it
};

// A zero-length regular file at `path` is removed (never through a link).
void removeIfEmpty(const QString& path) {
    const QFileInfo fi(path);
    if (!fi.isSymLink() && fi.isFile() && fi.size() == 0)
        ::unlink(QFile::encodeName(path).constData());
}

// The part a conversion and a strong store's password change share, first half: every links
// file in `files` is read under the store's cipher and each set's password is brought into
// `target`'s memory form; `look` sees each set with its clear password first. Damage goes to
// `problems` (the caller refuses: the sets a damaged file lost would go for good); a file that does
// not exist is left out. `advance` is called after each file.
void readForRewrite(
    const QStringList& files, const Store& store, ModCrypt& target, Rewrite& into,
    const std::function<void()>& advance,
    const std::function<void(const QString&, const LinksRecord&, const QString&)>& look = {}) {
    ModCrypt& crypt = store.crypt();
    const QString& password = store.password();
    for (const QString& file : files) {
        Folder f{file, {}};
        const FolderScan scan = scanLinksFile(store, file, [&](LinksRecord&& r) {
            QString clear = crypt.DecryptStr(r.passwordCipher, password);
            if (look)
                look(file, r, clear);
            wipe(r.passwordCipher);
            r.passwordCipher = target.EncryptStr(clear, password);
            wipe(clear);
            f.records.push_back(std::move(r));
        });
        into.problems << scan.problems;
        advance();
        if (scan.fileSize >= 0) {
            into.sets += int(f.records.size());
            into.folders.push_back(std::move(f));
        }
    }
}

// The second half: every file read is written in `target`'s form beside its original, then
// `extra` (path and content; an empty content empties the file), and all of them are switched
// together through the journal. A kill or a failure before the journal is marked leaves every
// old file (the next settle removes what was staged); after the mark the next settle finishes.
std::optional<RewriteFailure>
switchRewritten(const AppPaths& paths, const Rewrite& rewrite, ModCrypt& target,
                const QString& password, const std::vector<std::pair<QString, QByteArray>>& extra,
                const std::function<void()>& advance, const QString& what) {
    FileSwitch change(switchJournalPath(paths.appDataDir));
    QStringList files;
    for (const Folder& f : rewrite.folders)
        files << f.file;
    for (const auto& [file, bytes] : extra)
        files << file;
    auto fail = [&](const QString& error, ErrorKind kind) {
        change.abandon();
        return RewriteFailure{error, kind, false};
    };
    if (const Status s = change.declare(files); !s)
        return fail(QStringLiteral("cannot record the change: %1").arg(s.error()), s.kind());
    for (const Folder& f : rewrite.folders) {
        const Status staged = change.stage(f.file, [&](QIODevice& device) -> Status {
            if (target.strong()) {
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
    for (const auto& [file, bytes] : extra)
        if (const Status s = change.stage(file, bytes); !s)
            return fail(QStringLiteral("cannot write %1: %2").arg(file, s.error()), s.kind());
    if (const Commit c = change.commit(); !c)
        return RewriteFailure{QStringLiteral("cannot switch to %1: %2").arg(what, c.error()),
                              c.errorKind(), c.unfinished()};
    return std::nullopt;
}

// A conflict copy sealed under the store key `crypt` holds (its sets are this store's). One of
// another store, sealed under another key with this store's id, in the compatible form, or too
// cut to tell never opened with this key: the change leaves it as it is. One that cannot be
// read is taken as this store's, so that the read names it.
bool sealedUnderStoreKey(const QString& copy, const ModCrypt& crypt) {
    const auto bytes = readWholeFile(copy);
    if (!bytes)
        return true;
    if (!isStrongLinks(*bytes))
        return false;
    int opened = 0;
    const StrongLinksOpen read = decodeStrongLinks(*bytes, crypt.strongKey(), crypt.strongInfo(),
                                                   [&opened](quint32, const char*) { ++opened; });
    if (read.fatal == StrongLinksOpen::Fatal::AnotherStore ||
        read.fatal == StrongLinksOpen::Fatal::NotStrong)
        return false;
    const bool headerChanged =
        !read.damage.isEmpty() && read.damage.first().kind == StrongDamage::Kind::HeaderChanged;
    return !(read.ok() && headerChanged && opened == 0 && read.count > 0);
}

// The store key in guarded memory of its own (the caller's cipher is handed its own copy).
SecretBytes copyOf(const SecretBytes& key) {
    SecretBytes copy(key.size());
    if (copy.writable() && key.data()) {
        std::memcpy(copy.writable(), key.data(), key.size());
        copy.seal();
    }
    return copy;
}

} // namespace

void removeEmptiedFormFiles(const AppPaths& paths) {
    removeIfEmpty(keyFilePath(paths.dataRoot));
    removeIfEmpty(paths.passwordFile);
}

ConvertOutcome convertStore(Store& store, bool toStrong, bool replace, const KdfParams* kdf,
                            const std::function<void(int, int)>& progress) {
    const AppPaths& paths = store.paths();
    ModCrypt& crypt = store.crypt();
    const QString& password = store.password();
    ConvertOutcome out;
    if (crypt.strong() == toStrong) {
        out.error = QStringLiteral("the store is already in the %1 form")
                        .arg(toStrong ? QStringLiteral("strong") : QStringLiteral("compatible"));
        return out;
    }
    // The target form's cipher: a new store key, or RC4 under the window password.
    ModCrypt target;
    QByteArray formFile; // the new key file or password file
    CryptSession targetSession(target);
    CryptSession session(crypt);
    if (toStrong) {
        KeyCreate key = createKeyFile(password, kdf);
        if (!key.ok()) {
            out.error = QStringLiteral("cannot make the key file: %1").arg(key.error);
            return out;
        }
        formFile = key.file;
        target.setStrongStore(std::move(key.storeKey), key.info);
    } else {
        const PasswordRecord record = PasswordRecord::make(target, password, kDefaultCheckValue);
        if (!record.opensWith(target, password)) {
            out.error = QStringLiteral("the password record did not check out");
            return out;
        }
        formFile = record.toBytes();
    }

    const StoreTree tree = storeFolders(paths);
    if (!tree.skipped.isEmpty()) {
        out.error = QStringLiteral("a folder cannot be read (%1); nothing was converted")
                        .arg(tree.skipped.join(QStringLiteral("; ")));
        return out;
    }
    QStringList files;
    for (const QString& dir : tree.folders)
        files << linksFilePath(dir);
    const int steps = 2 * int(files.size());
    int step = 0;
    auto advance = [&] {
        if (progress)
            progress(++step, steps);
    };
    Rewrite rewrite;
    readForRewrite(files, store, target, rewrite, advance,
                   [&](const QString& file, const LinksRecord& r, const QString& clear) {
                       if (toStrong)
                           return;
                       const bool fits = isAnsiStorable(r.title) && isAnsiStorable(r.url) &&
                                         isAnsiStorable(r.username) && isAnsiStorable(clear) &&
                                         isAnsiStorable(r.userBox) && isAnsiStorable(r.userId) &&
                                         isAnsiStorable(r.passBox) && isAnsiStorable(r.passId);
                       if (!fits) {
                           const QString dir = QFileInfo(file).absolutePath();
                           const QString label =
                               QLatin1Char('/') + folderNames(paths, dir).join(QLatin1Char('/'));
                           out.unfit << QStringLiteral("%1: %2").arg(label, shown(r.title));
                       }
                   });
    out.sets = rewrite.sets;
    if (!rewrite.problems.isEmpty()) {
        out.error = QStringLiteral("damaged links files (run the check command; the sets they "
                                   "lost would go for good): %1; nothing was converted")
                        .arg(rewrite.problems.join(QStringLiteral("; ")));
        return out;
    }
    if (!out.unfit.isEmpty() && !replace) {
        out.unfitRefused = true;
        out.error = QStringLiteral("%1 set(s) hold characters Windows-1252 cannot store; "
                                   "nothing was converted (--replace stores each as \"?\")")
                        .arg(out.unfit.size());
        return out;
    }

    // The new form's file comes in; the old form's is emptied in the same switch and removed
    // afterwards.
    const QString keyFile = keyFilePath(paths.dataRoot);
    const QString newForm = toStrong ? keyFile : paths.passwordFile;
    const QString oldForm = toStrong ? paths.passwordFile : keyFile;
    if (const auto failed = switchRewritten(paths, rewrite, target, password,
                                            {{newForm, formFile}, {oldForm, QByteArray()}}, advance,
                                            QStringLiteral("the converted files"))) {
        out.error = failed->error;
        out.kind = failed->kind;
        out.pending = failed->pending;
        return out;
    }
    removeIfEmpty(oldForm);
    out.converted = true;
    out.folders = int(rewrite.folders.size());
    return out;
}

StrongPasswordChange rekeyStrongStore(Store& store, const QString& newPassword,
                                      const KdfParams* kdf,
                                      const std::function<void(int, int)>& progress) {
    const AppPaths& paths = store.paths();
    ModCrypt& crypt = store.crypt();
    const QString& password = store.password();
    StrongPasswordChange out;
    if (!crypt.strong() || password.isEmpty()) {
        out.error = QStringLiteral("the store is not unlocked in the strong form");
        return out;
    }
    // A new store key with a new store id: the id stands for the key wherever a set is told to
    // be under the key in force (a restore or undo while moved sets wait, the copies the window
    // holds after a restore), so a back-up made before the change is not taken for this key.
    KeyCreate key = createKeyFile(newPassword, kdf);
    if (!key.ok()) {
        out.error = QStringLiteral("cannot make the key file: %1").arg(key.error);
        return out;
    }
    ModCrypt target;
    CryptSession targetSession(target);
    CryptSession session(crypt);
    target.setStrongStore(std::move(key.storeKey), key.info);

    // Everything sealed under the old key that is the store's: every folder's links file, the
    // conflict copies of this store beside them, the moved sets waiting and a folder staged to
    // be pasted (with its conflict copies).
    QStringList folders, others;
    const StoreTree tree = storeFolders(paths);
    StoreTree staged;
    if (isRealDir(folderStagingDir(paths)))
        staged = foldersBelow(folderStagingDir(paths));
    if (const QStringList skipped = tree.skipped + staged.skipped; !skipped.isEmpty()) {
        out.error =
            QStringLiteral("a folder cannot be read (%1)").arg(skipped.join(QStringLiteral("; ")));
        return out;
    }
    auto take = [&](const QString& dir, QStringList& into) {
        if (const QString links = linksFilePath(dir); present(links))
            into << links;
        for (const QString& copy : conflictCopies(dir)) {
            if (sealedUnderStoreKey(copy, crypt))
                others << copy;
            else
                out.notes << QStringLiteral("%1 was not sealed under this store's key and is "
                                            "left as it is")
                                 .arg(copy);
        }
    };
    for (const QString& dir : tree.folders)
        take(dir, folders);
    for (const QString& dir : staged.folders)
        take(dir, others);
    if (hasMovedSets(paths))
        others << linksFilePath(movedSetsDir(paths));
    // Sets a put-back kept aside as damaged are not read again by the program: they stay as
    // they are, under the old key.
    const QFileInfoList keptAside =
        QDir(paths.appDataDir)
            .entryInfoList({QStringLiteral("MovedSets damaged *.dab")}, QDir::Files, QDir::Name);
    for (const QFileInfo& f : keptAside)
        out.notes << QStringLiteral("%1 stays sealed under the old key (it opens only with the "
                                    "key file of before this change)")
                         .arg(f.absoluteFilePath());

    const int steps = 2 * int(folders.size() + others.size());
    int step = 0;
    auto advance = [&] {
        if (progress)
            progress(++step, steps);
    };
    Rewrite rewrite;
    readForRewrite(folders + others, store, target, rewrite, advance);
    out.sets = rewrite.sets;
    if (!rewrite.problems.isEmpty()) {
        out.error = QStringLiteral("damaged links files (run the check command; the sets they "
                                   "lost would go for good): %1")
                        .arg(rewrite.problems.join(QStringLiteral("; ")));
        out.kind = ErrorKind::Damaged;
        return out;
    }
    if (const auto failed = switchRewritten(paths, rewrite, target, password,
                                            {{keyFilePath(paths.dataRoot), key.file}}, advance,
                                            QStringLiteral("the files sealed under the new key"))) {
        out.error = failed->error;
        out.kind = failed->kind;
        out.pending = failed->pending;
        return out;
    }
    out.changed = true;
    out.folders = int(folders.size());
    out.others = int(others.size());
    out.storeKey = copyOf(target.strongKey());
    out.info = target.strongInfo();
    return out;
}

} // namespace vqx::ops
