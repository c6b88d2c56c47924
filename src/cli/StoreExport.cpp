/*
 * Streams every readable set of the store to a caller's sink in an export format without holding
 * the whole store in memory. exportStore lists the folders, has the writer open with all folder
 * names, then scans each folder's links file, turns each undamaged record into a TransferSet with
 * its password decrypted, and appends the writer's text to a buffer that is handed to `put` once
 * it reaches 64 KiB. After the last folder the writer's closing text is added and the buffer is
 * sent whatever its size. exportStoreToFile points `put` at a file written beside the target and
 * renamed over it.
 */
#include "cli/StoreExport.h"

#include "app/FileIo.h"
#include "app/Module1.h"
#include "cli/StoreAccess.h"
#include "crypto/Ansi.h"
#include "crypto/ModCrypt.h"

namespace vqx::cli {

namespace {

// What an export gathers before it writes: a few dozen sets.
constexpr qsizetype kExportBufferBytes = 64 * 1024;

// Drops trailing spaces only, so "user  " gives "user" and "  " gives ""; leading spaces and other
// blanks stay.
QString rightTrimmed(const QString& s) {
    qsizetype n = s.size();
    while (n > 0 && s[n - 1] == QLatin1Char(' '))
        --n;
    return s.left(n);
}

} // namespace

ExportOutcome exportStore(const AppPaths& paths, Format format, ModCrypt& crypt,
                          const QString& password,
                          const std::function<bool(const QByteArray&)>& put,
                          const std::function<void(int, int)>& progress) {
    ExportOutcome out;
    const StoreTree tree = storeFolders(paths);
    out.skipped = tree.skipped;
    std::vector<QStringList> folders;
    for (const QString& dir : tree.folders)
        folders.push_back(folderNames(paths, dir));

    ExportWriter writer(format);
    QByteArray pending = writer.begin(folders);
    // With `always` false nothing is sent until the buffer holds 64 KiB, so 40 KiB stays pending.
    // The buffer is wiped and cleared whatever `put` returns.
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
    // A failed `put` ends the loop here; inside a folder the callback's `!ok` test drops the
    // records still to come.
    for (qsizetype k = 0; k < qsizetype(tree.folders.size()) && ok; ++k) {
        CryptSession session(crypt);
        const FolderScan f =
            scanFolderRecords(tree.folders[k], crypt, password, [&](LinksRecord&& r) {
                if (!r.damage.isEmpty() || !ok)
                    return; // named in the problems; its fields cannot be trusted
                TransferSet s;
                s.folder = folders[k];
                s.title = r.title;
                s.url = r.url;
                s.username = r.username;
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
        // Damaged records are reported but never exported; progress is told after each folder, the
        // last one included.
        out.problems << f.problems;
        if (progress)
            progress(int(k) + 1, total);
    }
    // The writer's closing text goes out only when every part before it reached `put`.
    if (ok) {
        pending += writer.end();
        ok = flush(true);
    }
    wipe(pending);
    out.sets = writer.sets();
    out.written = ok;
    return out;
}

ExportOutcome exportStoreToFile(const AppPaths& paths, Format format, ModCrypt& crypt,
                                const QString& password, const QString& output,
                                const std::function<void(int, int)>& progress) {
    ExportOutcome out;
    // `put` keeps the status of the latest write, so when the export stops at a failed write that
    // failure is what the file writer receives.
    const Status s = writeFileAtomicWith(output, [&](QIODevice& file) {
        Status put;
        out = exportStore(
            paths, format, crypt, password,
            [&](const QByteArray& bytes) {
                put = writeAll(file, bytes);
                return put.ok();
            },
            progress);
        return out.written ? Status() : put;
    });
    // Replaced by the file's own status, so a failed rename also counts as not written.
    out.written = s.ok();
    if (!s)
        out.error = s.error();
    return out;
}

} // namespace vqx::cli
