// Performs editing operations of the store, as the program does them, so that a test can kill
// it part-way or make one of its file calls fail:
// vqx-edit-driver APPDATA COMMAND [COMMAND...]
// With several commands all run in one process, as the window runs one after another, and each
// prints "result COMMAND ok" or "result COMMAND failed: REASON".
//   setup        folders A (A1..A5), B (B1..B3) and A/Sub (S1, S2), each set with password
//                "pw-" + title
//   move-sets    moves sets 2 and 4 of A and pastes them before the first set of B
//   move-folder  moves folder A (with Sub) and pastes it into B
//   save         moves set 3 of A to the top and saves A
//   merge-save   the same through the store after A's file was reordered elsewhere (merged)
//   add-set      adds set N1 to B as the Enter/Edit window does (after B3)
//   replace-set  puts set N1 in place of set 2 of B as the Enter/Edit window does
//   append       appends the set C1 (password "pw-C1") to B, as a capture adds a set
//   backup       gives the store a password file and backs it up into APPDATA.bak
//   restore      restores APPDATA.bak over the store as the window does (a replacement decided
//                but not finished is completed at once when it can be)
//   settle-backup  what the next start does with the back-up directory APPDATA.bak (finishes a
//                back-up cut short), then fails unless a restore would take that set
//   name-backup-dir  a settings file naming APPDATA.bak as the back-up directory
//   stage-copy   stages a copy of folder A (with Sub) for pasting, as Copy in the folder menu
//   rekey-copy   brings the staged copy's links files under the password "An0ther Pass", as the
//                unlock after a restore under another password does
//   staged-keys  completes a pending switch (as the next start does), then prints one line per
//                links file of the staged copy: its path, "old", "new" or "mixed" (the key its
//                sets are under), and its number of sets
//   stage-damaged-move  stages sets 2 and 4 of A as moved (A without them), the second with an
//                unknown logon method (a damaged record)
//   put-back     puts back the moved sets, as the next start does
//   move-back    puts back sets a failed move left waiting, then moves set 1 of B to the top
//                of A, as the window does
//   sync-reorder B's records in reverse order, written as a sync tool writes (a temporary
//                file renamed over the folder's file)
//   sync-add     the same with set D1 added before B's first set
//   owners       one line per set of A and B: title, folder, and the title of the set whose
//                password it holds (which set it was at setup)
//   check        what the next start does (finish a pending switch, put back what was moved
//                and not pasted), then prints one line per set: title, folder, "ok" when its
//                password decrypts as stored; "damaged FOLDER" for a file that did not load
//                cleanly.
// The window password is "Tr0ub4dor&3", or VQX_DRIVER_PASSWORD when set. With
// VQX_DRIVER_STRONG set, setup makes a strong store (the cheapest key derivation) and every
// command opens its key file first, as the window's unlock does.

#include "backup/BackupOps.h"
#include "backup/Reencrypt.h"
#include "backup/Settle.h"
#include "base/SettingsRecord.h"
#include "crypto/ModCrypt.h"
#include "crypto/StrongKey.h"
#include "fs/FileIo.h"
#include "fs/FolderTree.h"
#include "fs/Paths.h"
#include "fs/SetSwap.h"
#include "store/FolderList.h"
#include "store/FolderStaging.h"
#include "store/ListEdit.h"
#include "store/MovedSets.h"
#include "store/SetEntry.h"
#include "store/Store.h"
#include "store/Unpasted.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <sodium.h>

using namespace vqx;

namespace {

int fail(const QString& what) {
    std::fprintf(stderr, "%s\n", qPrintable(what));
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return fail(QStringLiteral("usage: vqx-edit-driver APPDATA COMMAND [COMMAND...]"));
    const AppPaths paths = AppPaths::forAppData(QString(), QString::fromLocal8Bit(argv[1]));
    const QString backupDir = paths.appDataDir + QStringLiteral(".bak");
    const auto dir = [&paths](const QString& rel) { return joinPath(paths.dataRoot, rel); };
    const QString kPassword = qEnvironmentVariableIsSet("VQX_DRIVER_PASSWORD")
                                  ? qEnvironmentVariable("VQX_DRIVER_PASSWORD")
                                  : QStringLiteral("Tr0ub4dor&3");
    ModCrypt crypt;
    const bool strong = qEnvironmentVariableIsSet("VQX_DRIVER_STRONG");
    // A strong store's key, from the key file now in the data root (a restore may bring another).
    const auto openStrong = [&]() -> Status {
        crypt.forgetStrongStore();
        if (!strong || !QFileInfo::exists(keyFilePath(paths.dataRoot)))
            return {};
        const auto bytes = readWholeFile(keyFilePath(paths.dataRoot));
        if (!bytes)
            return Status::failure(bytes.error());
        KeyOpen opened = openKeyFile(*bytes, kPassword);
        if (!opened.ok())
            return Status::failure(opened.error);
        crypt.setStrongStore(std::move(opened.storeKey), opened.info);
        return {};
    };
    if (const Status s = openStrong(); !s)
        return fail(s.error());
    const auto load = [&](const QString& folder) {
        return loadFolderList(folder, crypt, kPassword, false);
    };

    const auto runOne = [&](const QString& command) -> int {
        if (command == QLatin1String("backup")) {
            if (!strong && !QFileInfo::exists(paths.passwordFile))
                if (const Status s = writeFileAtomic(paths.passwordFile, QByteArray(16, 'p')); !s)
                    return fail(s.error());
            if (const Status s = makeOwnerDir(backupDir); !s)
                return fail(s.error());
            const Commit done = backUpStore(paths.appDataDir, backupDir);
            return done ? 0 : fail(done.error());
        }
        if (command == QLatin1String("restore")) {
            const Commit done = restoreStore(paths.appDataDir, backupDir);
            if (done.unfinished())
                if (const Status settled = settleDecidedChanges(paths.appDataDir); settled)
                    return 0;
            return done ? 0 : fail(done.error());
        }
        if (command == QLatin1String("settle-backup")) {
            QStringList done;
            if (const Status s = settleBackupSet(backupDir, done); !s)
                return fail(s.error());
            for (const QString& line : done)
                std::printf("settled %s\n", qPrintable(line));
            const QString refusal = restoreRefusal(backupDir);
            return refusal.isEmpty() ? 0 : fail(refusal.simplified());
        }
        const QString stagedCopy = joinPath(paths.appDataDir, QStringLiteral("TempCopy"));
        const QString kNewPassword = QStringLiteral("An0ther Pass");
        const auto stagedLinksFiles = [&]() -> Result<QStringList> {
            QString error;
            const QStringList dirs = ListFolderTree({stagedCopy}, error);
            if (!error.isEmpty())
                return Result<QStringList>::failure(error);
            QStringList files;
            for (const QString& d : dirs)
                if (QFileInfo(linksFilePath(d)).size() > 0)
                    files << linksFilePath(d);
            return files;
        };
        if (command == QLatin1String("stage-copy")) {
            const Result<QString> staged = stageFolderCopy(paths, dir(QStringLiteral("A")));
            return staged ? 0 : fail(staged.error());
        }
        if (command == QLatin1String("rekey-copy")) {
            const Result<QStringList> files = stagedLinksFiles();
            if (!files || files->isEmpty())
                return fail(QStringLiteral("no staged copy"));
            const KeyChange change(crypt, kPassword, kNewPassword);
            const Status s = change.files(*files, switchJournalPath(paths.appDataDir));
            return s ? 0 : fail(s.error());
        }
        if (command == QLatin1String("staged-keys")) {
            if (const Status s = completePendingSwitch(switchJournalPath(paths.appDataDir)); !s)
                return fail(s.error());
            const Result<QStringList> files = stagedLinksFiles();
            if (!files)
                return fail(files.error());
            for (const QString& file : *files) {
                auto bytes = readWholeFile(file);
                if (!bytes)
                    return fail(bytes.error());
                int old = 0, renewed = 0;
                const int count = int(bytes->size() / LinksRecord::kSize);
                CryptSession session(crypt);
                for (int k = 0; k < count; ++k) {
                    const char* record = bytes->constData() + qint64(k) * LinksRecord::kSize;
                    for (const QString& key : {kPassword, kNewPassword}) {
                        const LinksRecord r = decodeLinksRecord(record, crypt, key);
                        if (crypt.DecryptStr(r.passwordCipher, key) ==
                            QStringLiteral("pw-") + r.title)
                            ++(key == kPassword ? old : renewed);
                    }
                }
                const bool whole = bytes->size() % LinksRecord::kSize == 0;
                std::printf("%s %s %d\n", qPrintable(QDir(stagedCopy).relativeFilePath(file)),
                            whole && old == count       ? "old"
                            : whole && renewed == count ? "new"
                                                        : "mixed",
                            count);
            }
            return 0;
        }
        if (command == QLatin1String("stage-damaged-move")) {
            std::vector<ListRow> a = load(dir(QStringLiteral("A"))).rows;
            std::vector<CopiedSet> buffer = copySets(a, {1, 3});
            removeRows(a, {1, 3});
            // The second staged record's logon method: 99, which no record holds (a strong
            // record is sealed with it, as only a holder of the key can).
            if (strong)
                buffer[1].method = 99;
            if (const Status s =
                    stageMovedSets(paths, dir(QStringLiteral("A")), a, buffer, crypt, kPassword);
                !s)
                return fail(s.error());
            if (strong)
                return 0;
            QFile staged(joinPath(paths.appDataDir, QStringLiteral("MovedSets/VelURL.dab")));
            if (!staged.open(QIODevice::ReadWrite) ||
                !staged.seek(LinksRecord::kSize + links_layout::kMethodAt) ||
                staged.write(QByteArray("\x63\x00", 2)) != 2 || !staged.flush())
                return fail(QStringLiteral("cannot damage the staged set"));
            return 0;
        }
        if (command == QLatin1String("put-back")) {
            const auto back = putBackMovedSets(paths, &crypt);
            return back ? 0 : fail(back.error());
        }
        if (command == QLatin1String("name-backup-dir")) {
            Settings s = Settings::neverRun();
            s.BackupDir = backupDir;
            const Status written = s.writeFile(paths.settingsFile);
            return written ? 0 : fail(written.error());
        }
        if (command == QLatin1String("move-back")) {
            if (hasMovedSets(paths))
                if (const auto back = putBackMovedSets(paths, &crypt); !back)
                    return fail(back.error());
            std::vector<ListRow> b = load(dir(QStringLiteral("B"))).rows;
            const std::vector<CopiedSet> buffer = copySets(b, {0});
            removeRows(b, {0});
            if (const Status s =
                    stageMovedSets(paths, dir(QStringLiteral("B")), b, buffer, crypt, kPassword);
                !s)
                return fail(s.error());
            std::vector<ListRow> a = load(dir(QStringLiteral("A"))).rows;
            if (const Status s = insertSets(a, 0, buffer, false); !s)
                return fail(s.error());
            if (const Status s =
                    pasteMovedSets(paths, dir(QStringLiteral("A")), a, crypt, kPassword);
                !s)
                return fail(s.error());
            return 0;
        }
        if (command == QLatin1String("setup")) {
            if (strong) {
                const KdfParams fast{crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};
                const KeyCreate key = createKeyFile(kPassword, &fast);
                if (!key.ok() || !makeOwnerDir(paths.dataRoot))
                    return fail(QStringLiteral("cannot make a strong store: ") + key.error);
                if (const Status s = writeFileAtomic(keyFilePath(paths.dataRoot), key.file); !s)
                    return fail(s.error());
                if (const Status s = openStrong(); !s)
                    return fail(s.error());
            }
            const struct {
                const char* folder;
                const char* prefix;
                int count;
            } folders[] = {{"A", "A", 5}, {"B", "B", 3}, {"A/Sub", "S", 2}};
            for (const auto& f : folders) {
                const QString d = dir(QString::fromLatin1(f.folder));
                if (!makeOwnerDir(d))
                    return fail(QStringLiteral("cannot make ") + d);
                for (int i = 1; i <= f.count; ++i) {
                    LinksRecord r;
                    r.title = QString::fromLatin1(f.prefix) + QString::number(i);
                    r.url = QStringLiteral("https://example.test/") + r.title;
                    r.username = QStringLiteral("user");
                    CryptSession session(crypt);
                    r.passwordCipher = crypt.EncryptStr(QStringLiteral("pw-") + r.title, kPassword);
                    if (const Status s = appendRecord(d, r, crypt, kPassword); !s)
                        return fail(s.error());
                }
            }
            return 0;
        }
        if (command == QLatin1String("move-sets")) {
            std::vector<ListRow> a = load(dir(QStringLiteral("A"))).rows;
            const std::vector<CopiedSet> buffer = copySets(a, {1, 3});
            removeRows(a, {1, 3});
            if (const Status s =
                    stageMovedSets(paths, dir(QStringLiteral("A")), a, buffer, crypt, kPassword);
                !s)
                return fail(s.error());
            std::vector<ListRow> b = load(dir(QStringLiteral("B"))).rows;
            if (const Status s = insertSets(b, 0, buffer, false); !s)
                return fail(s.error());
            if (const Status s =
                    pasteMovedSets(paths, dir(QStringLiteral("B")), b, crypt, kPassword);
                !s)
                return fail(s.error());
            return 0;
        }
        if (command == QLatin1String("move-folder")) {
            const Result<QString> staged = stageFolderMove(paths, dir(QStringLiteral("A")));
            if (!staged)
                return fail(staged.error());
            const Result<QString> pasted = pasteFolder(paths, *staged, dir(QStringLiteral("B")));
            return pasted ? 0 : fail(pasted.error());
        }
        if (command == QLatin1String("merge-save")) {
            // The window's save of A (set 3 to the top) after A's file was reordered elsewhere:
            // the store reads it again, merges and writes.
            const QString a = dir(QStringLiteral("A"));
            Store store(paths, kPassword);
            std::vector<ListRow> rows = store.load(a, false).rows;
            std::vector<ListRow> reordered = rows;
            std::reverse(reordered.begin(), reordered.end());
            if (const Status s = saveFolderList(a, reordered, store.crypt(), kPassword); !s)
                return fail(s.error());
            moveRow(rows, 2, RowMove::Top, false);
            const Result<Store::Written> w = store.writeFolder(a, rows, 0, false);
            if (!w)
                return fail(w.error());
            return w->merged ? 0 : fail(QStringLiteral("the change elsewhere was not seen"));
        }
        if (command == QLatin1String("save")) {
            std::vector<ListRow> a = load(dir(QStringLiteral("A"))).rows;
            moveRow(a, 2, RowMove::Top, false);
            const Status s = saveFolderList(dir(QStringLiteral("A")), a, crypt, kPassword);
            return s ? 0 : fail(s.error());
        }
        if (command == QLatin1String("add-set") || command == QLatin1String("replace-set")) {
            LinksRecord r;
            r.title = QStringLiteral("N1");
            r.url = QStringLiteral("https://example.test/N1");
            r.username = QStringLiteral("user");
            r.method = kManualEnter;
            {
                CryptSession session(crypt);
                r.passwordCipher = crypt.EncryptStr(QStringLiteral("pw-N1"), kPassword);
            }
            const QString b = dir(QStringLiteral("B"));
            const std::vector<ListRow> rows = load(b).rows;
            const Result<SetWritten> written =
                command == QLatin1String("add-set")
                    ? addSetToFolder(b, rows, r, crypt, kPassword, false)
                    : replaceSetInFolder(b, rows, 1, r, crypt, kPassword, false);
            return written ? 0 : fail(written.error());
        }
        if (command == QLatin1String("append")) {
            LinksRecord r;
            r.title = QStringLiteral("C1");
            r.url = QStringLiteral("https://example.test/C1");
            r.username = QStringLiteral("user");
            r.method = kAutoEnter;
            r.userBox = QStringLiteral("login");
            r.passBox = QStringLiteral("pw");
            {
                CryptSession session(crypt);
                r.passwordCipher = crypt.EncryptStr(QStringLiteral("pw-C1"), kPassword);
            }
            const Status s = appendRecord(dir(QStringLiteral("B")), r, crypt, kPassword);
            return s ? 0 : fail(s.error());
        }
        if (command == QLatin1String("sync-reorder") || command == QLatin1String("sync-add")) {
            // As a sync tool writes: the whole new file beside the old one, renamed over it.
            std::vector<ListRow> b = load(dir(QStringLiteral("B"))).rows;
            if (command == QLatin1String("sync-reorder")) {
                std::reverse(b.begin(), b.end());
            } else {
                LinksRecord r;
                r.title = QStringLiteral("D1");
                r.url = QStringLiteral("https://example.test/D1");
                r.username = QStringLiteral("user");
                {
                    CryptSession session(crypt);
                    r.passwordCipher = crypt.EncryptStr(QStringLiteral("pw-D1"), kPassword);
                }
                b.insert(b.begin(), rowFromRecord(r, GetLowLV2KeyNum(b), false));
            }
            QByteArray bytes;
            {
                CryptSession session(crypt);
                for (const ListRow& row : b)
                    bytes += encodeLinksRecord(row.toRecord(), crypt, kPassword);
            }
            const QString target = linksFilePath(dir(QStringLiteral("B")));
            const QString temp = dir(QStringLiteral("B/.syncthing.VelURL.dab.tmp"));
            QFile f(temp);
            if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.flush())
                return fail(QStringLiteral("cannot write ") + temp);
            f.close();
            return std::rename(QFile::encodeName(temp).constData(),
                               QFile::encodeName(target).constData()) == 0
                       ? 0
                       : fail(QStringLiteral("cannot rename ") + temp);
        }
        if (command == QLatin1String("owners")) {
            // Which set each title now belongs to: the set whose password it holds.
            for (const QString& folder : {dir(QStringLiteral("A")), dir(QStringLiteral("B"))}) {
                const QString rel = QDir(paths.dataRoot).relativeFilePath(folder);
                for (const ListRow& row : load(folder).rows) {
                    CryptSession session(crypt);
                    QString clear =
                        crypt.DecryptStr(row.passwordCipher().value_or(QString()), kPassword);
                    std::printf("%s %s %s\n", qPrintable(row.text), qPrintable(rel),
                                qPrintable(clear.mid(3)));
                }
            }
            return 0;
        }
        if (command == QLatin1String("check")) {
            if (const Status s = completePendingSwitch(switchJournalPath(paths.appDataDir)); !s)
                return fail(s.error());
            if (const Status s = completePendingSwap(paths.appDataDir); !s)
                return fail(s.error());
            UnpastedPutBack back = putBackUnpasted(paths);
            // A strong store's moved sets wait for its key: put back at the unlock.
            if (strong && hasMovedSets(paths)) {
                if (const auto sets = putBackMovedSets(paths, &crypt); !sets)
                    back.failed << sets.error();
                else if (sets->damaged > 0)
                    back.failed << keptAsideLine(*sets);
            }
            // Damaged moved sets kept aside in a file of their own are told, not failed.
            const QStringList failed =
                back.failed.filter(QRegularExpression(QStringLiteral("^(?!.*Kept Aside In: )")));
            if (!failed.isEmpty())
                return fail(failed.join(QLatin1Char('\n')));
            QString error;
            const QStringList folders = ListFolderTree({paths.dataRoot}, error);
            if (!error.isEmpty())
                return fail(error);
            for (const QString& folder : folders) {
                const LoadResult res = load(folder);
                const QString rel = QDir(paths.dataRoot).relativeFilePath(folder);
                if (res.damaged() || res.readError)
                    std::printf("damaged %s\n", qPrintable(rel));
                for (const ListRow& row : res.rows) {
                    CryptSession session(crypt);
                    const QString clear =
                        crypt.DecryptStr(row.passwordCipher().value_or(QString()), kPassword);
                    std::printf("%s %s %s\n", qPrintable(row.text), qPrintable(rel),
                                clear == QStringLiteral("pw-") + row.text ? "ok" : "bad");
                }
            }
            return 0;
        }
        return fail(QStringLiteral("unknown command ") + command);
    };
    if (argc == 3)
        return runOne(QString::fromLocal8Bit(argv[2]));
    for (int k = 2; k < argc; ++k) {
        const QString command = QString::fromLocal8Bit(argv[k]);
        std::fflush(stderr);
        std::printf("result %s %s\n", qPrintable(command), runOne(command) == 0 ? "ok" : "failed");
        std::fflush(stdout);
    }
    return 0;
}
