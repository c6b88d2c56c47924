/*
 * Streams every readable logon set of an unlocked store to a sink in an export format, and
 * compares the password and key files before and after a read. exportStore scans the store folder
 * by folder and decrypts each password with the store's current password. An ExportWriter formats
 * each set, and the output is buffered up to 64 KiB before `put`, with each buffer wiped once
 * handed on. exportStoreToFile runs the same inside an atomic file write. PasswordFileWatch stamps
 * both files when it is constructed and compares them in changed(), so it must exist before the
 * reads it vouches for.
 */
#include "transfer/StoreExport.h"

#include "backup/PasswordReset.h"
#include "base/Module1.h"
#include "crypto/Ansi.h"
#include "crypto/ModCrypt.h"
#include "fs/FileIo.h"
#include "fs/SetSwap.h"
#include "store/Store.h"
#include "store/StoreFolders.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace vqx::transfer {

namespace {

// What an export gathers before it writes: a few dozen sets.
constexpr qsizetype kExportBufferBytes = 64 * 1024;

// Drops only trailing U+0020 spaces, not tabs or other white space: "id  " becomes "id", "  "
// becomes empty, and leading spaces stay.
QString rightTrimmed(const QString& s) {
    qsizetype n = s.size();
    while (n > 0 && s[n - 1] == QLatin1Char(' '))
        --n;
    return s.left(n);
}

} // namespace

// The stamps and the under-way reason are all taken here, so a change already in progress when the
// watch is made is still reported by changed() even if it has finished by then.
PasswordFileWatch::PasswordFileWatch(const AppPaths& paths)
    : paths_(paths), before_(stampOf(paths.passwordFile)),
      beforeKey_(stampOf(keyFilePath(paths.dataRoot))), busyBefore_(underWay()) {}

// lstat describes a symbolic link itself, not its target. On failure the default Stamp is returned
// (exists false, zeros, no bytes), so a file absent at both ends compares equal.
PasswordFileWatch::Stamp PasswordFileWatch::stampOf(const QString& path) {
    Stamp s;
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return s;
    s.exists = true;
    s.device = qint64(st.st_dev);
    s.inode = qint64(st.st_ino);
    s.size = qint64(st.st_size);
    // Seconds and nanoseconds fold into one count: 5 s and 7 ns give 5000000007.
    s.modified = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.statusChanged = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    // The bytes too: a file replaced twice may come back with an inode number used before.
    if (auto bytes = readWholeFile(path))
        s.bytes = *bytes;
    return s;
}

// A change that replaces the password file and is being renamed into place now.
QString PasswordFileWatch::underWay() const {
    // Returns the first reason found, or "" when there is none. The checks run in this order: a
    // switch journal whose second line is "switch" and whose later lines name the password or key
    // file (compared by last path component only), then any swap journal file, then a pending
    // reset.
    const QString switchJournal = switchJournalPath(paths_.appDataDir);
    if (auto text = readWholeFile(switchJournal)) {
        const QList<QByteArray> lines = text->split('\n');
        const QStringList names = {QFileInfo(paths_.passwordFile).fileName(),
                                   QFileInfo(keyFilePath(paths_.dataRoot)).fileName()};
        // Lines from index 2 on are file paths; an empty line, such as the one after a trailing
        // newline, is skipped.
        if (lines.size() > 1 && lines[1] == "switch")
            for (qsizetype k = 2; k < lines.size(); ++k)
                if (!lines[k].isEmpty() &&
                    names.contains(QFileInfo(QString::fromUtf8(lines[k])).fileName()))
                    return QStringLiteral("a change of the window password is being saved");
    }
    if (QFileInfo::exists(swapJournalPath(paths_.appDataDir)))
        return QStringLiteral("the store's files are being replaced (a restore or an undo)");
    if (resetPending(paths_))
        return QStringLiteral("the window password is being reset");
    return {};
}

// Checks in order: a change under way when the watch was made, one under way now, then the two
// stamps. Because a stamp holds the whole contents, a file rewritten with the same size and times
// still counts as replaced.
QString PasswordFileWatch::changed() const {
    if (!busyBefore_.isEmpty())
        return busyBefore_;
    if (const QString busy = underWay(); !busy.isEmpty())
        return busy;
    if (!(stampOf(paths_.passwordFile) == before_))
        return QStringLiteral("the password file was replaced while the store was read (the "
                              "window password was changed, or the store restored)");
    if (!(stampOf(keyFilePath(paths_.dataRoot)) == beforeKey_))
        return QStringLiteral("the key file was replaced while the store was read (the "
                              "window password was changed, or the store restored)");
    return {};
}

ExportOutcome exportStore(const Store& store, Format format,
                          const std::function<bool(const QByteArray&)>& put,
                          const std::function<void(int, int)>& progress) {
    const AppPaths& paths = store.paths();
    ModCrypt& crypt = store.crypt();
    const QString& password = store.password();
    ExportOutcome out;
    const StoreTree tree = storeFolders(paths);
    out.skipped = tree.skipped;
    std::vector<QStringList> folders;
    for (const QString& dir : tree.folders)
        folders.push_back(folderNames(paths, dir));

    ExportWriter writer(format);
    QByteArray pending = writer.begin(folders);
    // Hands `pending` on only when forced or once it reaches 64 KiB: 70000 bytes go out, 10000
    // bytes wait. The buffer is wiped after `put` whether or not it succeeded.
    auto flush = [&](bool always) {
        if (!always && pending.size() < kExportBufferBytes)
            return true;
        const bool ok = put(pending);
        wipe(pending);
        pending.clear();
        return ok;
    };
    bool ok = true;
    const int total = int(tree.folders.size());
    for (qsizetype k = 0; k < qsizetype(tree.folders.size()) && ok; ++k) {
        CryptSession session(crypt);
        const FolderScan f = scanFolderRecords(store, tree.folders[k], [&](LinksRecord&& r) {
            // The `!ok` test ignores records still delivered after a failed `put`, since the
            // callback cannot end the scan.
            if (!r.damage.isEmpty() || !ok)
                return; // named in the problems; its fields cannot be trusted
            TransferSet s;
            s.folder = folders[k];
            s.title = r.title;
            s.url = r.url;
            s.username = r.username;
            // Decrypted with the password the store holds now; the clear text lives only until the
            // wipe after formatting.
            s.password = crypt.DecryptStr(r.passwordCipher, password);
            s.method = r.method;
            s.userBox = rightTrimmed(r.userBox);
            s.userId = rightTrimmed(r.userId);
            s.passBox = rightTrimmed(r.passBox);
            s.passId = rightTrimmed(r.passId);
            QByteArray part = writer.set(s);
            wipe(s.password);
            // Copied in: an empty `pending` would otherwise share the part wiped next.
            pending.append(part.constData(), part.size());
            wipe(part);
            ok = flush(false);
        });
        out.problems << f.problems;
        if (progress)
            progress(int(k) + 1, total);
    }
    if (ok) {
        pending += writer.end();
        ok = flush(true);
    }
    wipe(pending);
    out.sets = writer.sets();
    out.written = ok;
    return out;
}

// `put` keeps the Status of the last write, so when the export stops early the failing write's
// error goes to writeFileAtomicWith and the new file is abandoned. `confirm` runs only after a
// complete write. `written` is then replaced by the atomic write's result, so a refusing `confirm`
// or a failed rename also makes it false, with its error and kind copied in.
ExportOutcome exportStoreToFile(const Store& store, Format format, const QString& output,
                                const std::function<void(int, int)>& progress,
                                const std::function<Status()>& confirm) {
    ExportOutcome out;
    const Status s = writeFileAtomicWith(output, [&](QIODevice& file) {
        Status put;
        out = exportStore(
            store, format,
            [&](const QByteArray& bytes) {
                put = writeAll(file, bytes);
                return put.ok();
            },
            progress);
        if (!out.written)
            return put;
        return confirm ? confirm() : Status();
    });
    out.written = s.ok();
    if (!s) {
        out.error = s.error();
        out.kind = s.kind();
    }
    return out;
}

} // namespace vqx::transfer
