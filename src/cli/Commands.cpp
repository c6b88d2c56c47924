/*
 * Implements the tool's commands over the store's operations: ls, export, import, check, merge,
 * init and convert. Most follow the same order. They first call settleStore, which may end the run
 * with a status. They then refuse whatever can be refused before a password is typed, unlock a
 * Store with the typed password, do the work, wipe the password the Store holds, and finally
 * report on standard error and return an exit status. The commands that write (import, merge,
 * convert) keep the instance lock from settleStore in `inUse` until they return, and init takes
 * that lock itself. Clear-text secrets are wiped as soon as they are no longer needed, and an
 * export to a file is guarded so that a terminating signal removes its clear-text staging file.
 */
#include "cli/Commands.h"

#include "backup/FileSets.h"
#include "base/Module1.h"
#include "base/PasswordRecord.h"
#include "cli/PasswordInput.h"
#include "cli/StoreLock.h"
#include "crypto/Ansi.h"
#include "crypto/ModCrypt.h"
#include "fs/FileIo.h"
#include "fs/FolderTree.h"
#include "fs/Paths.h"
#include "ops/Convert.h"
#include "ops/Import.h"
#include "ops/InitStore.h"
#include "ops/OpenStore.h"
#include "ops/StoreCheck.h"
#include "store/FolderStaging.h"
#include "store/MovedSets.h"
#include "store/Store.h"
#include "store/StoreFolders.h"
#include "transfer/ExportTarget.h"
#include "transfer/Formats.h"
#include "transfer/StoreExport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <csignal>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace vqx::cli {

// The tool is a front end over the store's operations and the peers' file formats.
using namespace ops;
using namespace transfer;

namespace {

// Opens `store` with the password typed: on success it holds the password and its cipher is
// ready for the store's form. Nothing when accepted, else the exit status.
std::optional<int> unlock(const CliOptions& opts, Store& store) {
    auto typed = readPassword(opts.passwordStdin);
    if (!typed) {
        printError(typed.error());
        return kExitBadInput;
    }
    QString raw = *typed;
    // A copy of its own: TrimBlanks hands back `raw` itself when there is nothing to trim.
    QString candidate = secretCopy(TrimBlanks(raw));
    // The raw text is wiped as soon as its trimmed copy exists, and the candidate right after
    // openStore, so neither outlives the attempt whether or not it is accepted.
    wipe(raw);
    const UnlockResult r = openStore(store, candidate);
    wipe(candidate);
    if (r.status == Unlock::Accepted)
        return std::nullopt;
    printError(r.message);
    // Only a wrong password gives the distinct wrong-password status; every other non-accepted
    // result counts as bad input.
    return r.status == Unlock::Wrong ? kExitWrongPassword : kExitBadInput;
}

// The folder named on the command line, as names below the data root.
std::optional<QStringList> commandFolder(const std::optional<QString>& folder) {
    QStringList names;
    QString error;
    // With no --folder the result is the data root, an empty list, not an error.
    if (folder && !splitFolderPath(*folder, names, error)) {
        printError(error);
        return std::nullopt;
    }
    return names;
}

// For example, {"Work", "Banks"} gives "/Work/Banks", and the root's empty list gives "/".
QString folderLabel(const QStringList& names) {
    return QLatin1Char('/') + names.join(QLatin1Char('/'));
}

// The export's new file holds every password in clear until it is renamed into place. A signal
// that ends the run (Ctrl-C, a terminal closed, kill) removes it first; SIGKILL cannot be
// caught, and the next export to the same file removes what it left.
char gExportStaged[4096];

// Runs as the signal handler, so it only makes plain system calls on the fixed global buffer: no
// allocation and no Qt. Restoring the default action and raising the signal again ends the process
// by that same signal, so the parent sees how the run ended.
extern "C" void removeExportAndDie(int sig) {
    ::unlink(gExportStaged);
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

// For its lifetime, routes SIGINT, SIGTERM, SIGHUP and SIGQUIT to removeExportAndDie. The staged
// path is copied into gExportStaged before any handler is installed, so the handler never sees a
// partly written name.
class ExportSignalGuard {
public:
    explicit ExportSignalGuard(const QString& staged) {
        const QByteArray native = QFile::encodeName(staged);
        // A name that would not fit in the buffer with its terminator leaves the guard unarmed.
        // The signals keep their current action, and nothing is removed if one arrives.
        if (native.size() >= qsizetype(sizeof gExportStaged))
            return;
        // Copies the terminating NUL from constData as well, so unlink receives a complete C
        // string.
        std::memcpy(gExportStaged, native.constData(), size_t(native.size()) + 1);
        for (const int sig : kSignals)
            ::signal(sig, removeExportAndDie);
        armed_ = true;
    }
    // Puts back the default action for each signal, not whatever was installed before the guard,
    // and then empties the buffer.
    ~ExportSignalGuard() {
        if (!armed_)
            return;
        for (const int sig : kSignals)
            ::signal(sig, SIG_DFL);
        gExportStaged[0] = '\0';
    }
    // Not copyable, because a copy's destructor would disarm the handlers while the original guard
    // still relies on them.
    ExportSignalGuard(const ExportSignalGuard&) = delete;
    ExportSignalGuard& operator=(const ExportSignalGuard&) = delete;

private:
    static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    bool armed_ = false;
};

// An export killed before its rename left its clear text beside the output: gone before
// anything else happens (also when this run then stops at the password).
void removeExportLeftover(const QString& output) {
    // lstat together with S_ISREG means only a regular file is removed. A symbolic link or a
    // directory at the staged name is left alone instead of being followed.
    const QString staged = stagedPath(output);
    const QByteArray native = QFile::encodeName(staged);
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return;
    if (::unlink(native.constData()) == 0)
        printError(QStringLiteral("removed %1, left by an export that was interrupted")
                       .arg(shown(staged)));
    else
        printError(QStringLiteral("warning: %1, left by an export that was interrupted, holds "
                                  "passwords in clear and cannot be removed: %2")
                       .arg(shown(staged), systemError(errno)));
}

} // namespace

// Lists the folder tree, from the root or from the named folder, with each readable set's title,
// username, URL and method, but never passwords. The text is collected whole and written once
// after the scan. Damaged records are left out and named afterwards. The exit status is 3 when any
// record was damaged or any path was skipped.
int runLs(const CliOptions& opts) {
    if (const auto stop = settleStore(opts.paths))
        return *stop;
    const auto names =
        commandFolder(opts.args.isEmpty() ? std::nullopt : std::optional(opts.args.first()));
    if (!names)
        return kExitBadInput;
    const QString start = folderDir(opts.paths, *names);
    // A named folder must be an existing directory and must not be refused by folderRefusal. Both
    // failures give the same "no folder" message before any password is asked for.
    if (!names->isEmpty() &&
        (!QFileInfo(start).isDir() || !folderRefusal(opts.paths, *names).isEmpty())) {
        printError(QStringLiteral("no folder %1 in %2")
                       .arg(shown(opts.args.first()), opts.paths.dataRoot));
        return kExitBadInput;
    }
    Store store(opts.paths);
    if (const auto failed = unlock(opts, store))
        return *failed;

    // Without a folder the whole store is walked; with one, only the tree below `start`.
    const StoreTree tree = names->isEmpty() ? storeFolders(opts.paths) : foldersBelow(start);
    QStringList problems;
    QString text;
    for (const QString& dir : tree.folders) {
        text += shown(folderLabel(folderNames(opts.paths, dir))) + QLatin1Char('\n');
        // Only undamaged records are printed. Damaged ones appear in f.problems and are reported
        // after the listing.
        const FolderScan f = scanFolderRecords(store, dir, [&text](LinksRecord&& r) {
            if (r.damage.isEmpty())
                text +=
                    QStringLiteral("  %1\t%2\t%3\t%4\n")
                        .arg(shown(r.title), shown(r.username), shown(r.url), methodName(r.method));
        });
        problems << f.problems;
    }
    // The listing holds no passwords, so the store password is wiped before any output.
    wipe(store.password());
    if (!writeOut(text.toUtf8())) {
        printError(QStringLiteral("cannot write to standard output"));
        return kExitBadInput;
    }
    for (const QString& p : tree.skipped)
        printError(QStringLiteral("skipped: %1").arg(shown(p)));
    for (const QString& p : problems)
        printError(QStringLiteral("not listed: %1").arg(shown(p)));
    return problems.isEmpty() && tree.skipped.isEmpty() ? kExitOk : kExitProblems;
}

// Writes every set, passwords in clear, in the chosen format to a file or to standard output. The
// format, the output refusal and the removal of a leftover are all handled before the password
// prompt. The password-file watch is taken before unlocking and checked after the sets are read,
// and a change found there voids the export.
int runExport(const CliOptions& opts) {
    if (const auto stop = settleStore(opts.paths))
        return *stop;
    const auto format = formatFromName(*opts.format);
    if (!format) {
        printError(QStringLiteral("unknown format \"%1\"; use one of: %2")
                       .arg(shown(*opts.format), formatNames()));
        return kExitBadInput;
    }
    // Refused before the password is asked for: nothing would be written anyway.
    if (opts.output) {
        if (const QString refusal = exportOutputRefusal(opts.paths, *opts.output);
            !refusal.isEmpty()) {
            printError(QStringLiteral("refused: %1").arg(refusal));
            return kExitBadInput;
        }
        removeExportLeftover(*opts.output);
    }
    // Before the password is checked; confirmed after the last set is read.
    const PasswordFileWatch watch(opts.paths);
    Store store(opts.paths);
    if (const auto failed = unlock(opts, store))
        return *failed;
    printError(QStringLiteral("warning: the export holds every password in clear text; keep it "
                              "safe and delete it when done"));
    bool written = true;
    ExportOutcome done;
    if (opts.output) {
        QString changed;
        // Handed to exportStoreToFile as the confirmation step. It returns a failure when the
        // watch reports a change and records that change in `changed`, so the outcome below can
        // tell this case apart from an I/O error.
        const auto confirm = [&] {
            changed = watch.changed();
            return changed.isEmpty() ? Status() : Status::failure(changed);
        };
        {
            const ExportSignalGuard guard(stagedPath(*opts.output));
            done = exportStoreToFile(store, *format, *opts.output, {}, confirm);
        }
        // Checked before done.written, so a changed password file is reported with its own message
        // and the advice to run again.
        if (!changed.isEmpty()) {
            printError(
                QStringLiteral("nothing was written: %1; run the export again").arg(changed));
            written = false;
        } else if (!done.written) {
            printError(QStringLiteral("cannot write %1: %2").arg(*opts.output, done.error));
            printCause(done.kind);
            written = false;
        }
    } else {
        // What reached standard output cannot be taken back, so the watch is checked only after
        // writing. A change then fails the run with a message saying the written export is not
        // valid.
        done = exportStore(store, *format, writeOut);
        if (!done.written) {
            printError(QStringLiteral("cannot write to standard output"));
            written = false;
        } else if (const QString changed = watch.changed(); !changed.isEmpty()) {
            printError(
                QStringLiteral("the export written is not valid: %1; run it again").arg(changed));
            written = false;
        }
    }
    wipe(store.password());
    // A failed or voided export ends with status 1 before the skipped and problem lists are
    // printed, so those lists appear only for an export that was kept.
    if (!written)
        return kExitBadInput;
    for (const QString& p : done.skipped)
        printError(QStringLiteral("skipped, not exported: %1").arg(shown(p)));
    for (const QString& p : done.problems)
        printError(QStringLiteral("not exported: %1").arg(shown(p)));
    const int count = done.sets;
    // The count goes to standard error, and only for a file, so standard output carries nothing
    // but the export itself.
    if (opts.output)
        printError(QStringLiteral("exported %1 sets to %2").arg(count).arg(*opts.output));
    return done.problems.isEmpty() && done.skipped.isEmpty() ? kExitOk : kExitProblems;
}

// Reads the whole file, settles the store while taking the instance lock, parses the file against
// the store's form, unlocks, and then appends the sets. The file's bytes are wiped right after
// parsing or on settle failure. The parsed sets are wiped once the unlock fails or the import
// returns.
int runImport(const CliOptions& opts) {
    const QString file = opts.args.first();
    // The folder name is checked before the file is even read.
    const auto base = commandFolder(opts.folder);
    if (!base)
        return kExitBadInput;
    auto bytes = readWholeFile(file);
    if (!bytes) {
        printError(QStringLiteral("cannot read %1: %2").arg(file, bytes.error()));
        return kExitBadInput;
    }
    // The running program holds a folder's list in memory and writes it back whole, which
    // would drop sets imported under it: import only while it is closed, and only one at a time.
    // Settled before the file is parsed: the store's form decides which texts fit.
    std::unique_ptr<QLockFile> inUse;
    // `inUse` holds the instance lock until this function returns, so it covers both parsing and
    // importing.
    if (const auto stop = settleStore(opts.paths, &inUse)) {
        wipe(bytes.value());
        printError(QStringLiteral("nothing was imported"));
        return *stop;
    }
    // The store's form decides which texts are accepted. With --skip-invalid, rows that do not fit
    // are dropped and listed in parsed.skipped; without it, one such row fails the whole parse.
    ImportParse parsed = parseImport(*bytes, file, opts.skipInvalid, isStrongStore(opts.paths));
    wipe(bytes.value());
    if (!parsed.ok()) {
        printError(parsed.error);
        printError(QStringLiteral("nothing was imported"));
        return kExitBadInput;
    }
    Store store(opts.paths);
    if (const auto failed = unlock(opts, store)) {
        wipeSets(parsed.data.sets);
        return *failed;
    }
    const ImportOutcome done = importSets(store, *base, parsed.data);
    wipe(store.password());
    wipeSets(parsed.data.sets);
    // Warnings and skipped rows are reported whether or not the import succeeds, and only after
    // every secret has been wiped.
    for (const QString& w : parsed.data.warnings)
        printError(QStringLiteral("warning: %1").arg(w));
    for (const QString& s : parsed.skipped)
        printError(QStringLiteral("skipped: %1").arg(s));
    if (!done.error.isEmpty()) {
        printError(done.error);
        printCause(done.kind);
        // `pending` means the import is decided and will be completed by the next run, so the
        // message must not claim that nothing was imported.
        printError(done.pending ? QStringLiteral("the import is decided but not finished; the next "
                                                 "vellumark-cli run finishes it")
                                : QStringLiteral("nothing was imported"));
        return kExitBadInput;
    }
    for (const QString& f : done.changedMeanwhile)
        printError(QStringLiteral("note: %1 changed on disk while the import ran; the imported "
                                  "sets were added to it as it is now")
                       .arg(f));
    // For example: "imported 12 sets from f.csv (chrome) into 2 folder(s); 1 skipped". The skipped
    // part appears only when a row was left out.
    printError(QStringLiteral("imported %1 sets from %2 (%3) into %4 folder(s)%5")
                   .arg(done.sets)
                   .arg(file, formatName(*parsed.format))
                   .arg(done.folders)
                   .arg(parsed.skipped.isEmpty()
                            ? QString()
                            : QStringLiteral("; %1 skipped").arg(parsed.skipped.size())));
    return kExitOk;
}

// Reports on the store's files. When the key file (strong form) or the password record (compatible
// form) is sound, it unlocks to confirm the password. It then reads every folder's records and
// conflict copies whenever the data directory is usable and, for a strong store, the key file is
// sound. Every skipped path, damaged record and conflict copy counts as a problem, and the exit
// status is 3 when there is any. Unlike the other commands, the report goes to standard output.
int runCheck(const CliOptions& opts) {
    if (const auto stop = settleStore(opts.paths))
        return *stop;
    QStringList report;
    StoreFilesCheck files = checkStoreFiles(opts.paths);
    QStringList problems = files.problems;

    Store store(opts.paths);
    // Without a sound key file or password record there is nothing to test a password against, so
    // none is asked for and the report makes no claim about it.
    if (files.strong ? files.keyFileSound : files.passwordRecord) {
        if (const auto failed = unlock(opts, store))
            return *failed;
        report << QStringLiteral("%1: the password opens the store")
                      .arg(files.strong ? keyFilePath(opts.paths.dataRoot)
                                        : opts.paths.passwordFile);
    }
    report << (files.strong
                   ? QStringLiteral("format: strong (Argon2id key derivation, XChaCha20-Poly1305 "
                                    "records); the Windows program cannot read it")
                   : QStringLiteral("format: compatible; it only hides texts from a glance and "
                                    "does not find changes: convert with `vellumark-cli convert "
                                    "--to strong`"));

    int folderCount = 0;
    int setCount = 0;
    // Without the key the folder files of a strong store cannot be read at all.
    if (files.dataDirUsable && (!files.strong || files.keyFileSound)) {
        const StoreTree tree = storeFolders(opts.paths);
        problems << tree.skipped;
        for (const QString& dir : tree.folders) {
            // The callback discards the records, since only their count and the problems are
            // wanted here.
            const FolderScan f = scanFolderRecords(store, dir, [](LinksRecord&&) {});
            ++folderCount;
            setCount += static_cast<int>(f.records);
            problems << f.problems;
            for (const QString& copy : conflictCopies(dir)) {
                // Without a password record or a key file there is no key to tell a copy's by.
                const QString otherKey =
                    files.passwordRecord || files.strong ? store.otherKeyRefusal(copy) : QString();
                problems << (otherKey.isEmpty()
                                 ? QStringLiteral("%1: a sync tool's conflict copy of the folder's "
                                                  "links file; merge it with: vellumark-cli "
                                                  "merge FILE")
                                       .arg(copy)
                                 : QStringLiteral("a sync tool's conflict copy that cannot be "
                                                  "merged: %1")
                                       .arg(otherKey));
            }
        }
    }
    wipe(store.password());
    report << QStringLiteral("%1 folder(s), %2 set(s) read").arg(folderCount).arg(setCount);
    for (const QString& p : problems)
        report << QStringLiteral("PROBLEM: %1").arg(shown(p));
    // For example, two problems end the report with "2 problem(s) found" and give exit status 3.
    report << (problems.isEmpty() ? QStringLiteral("no problems found")
                                  : QStringLiteral("%1 problem(s) found").arg(problems.size()));
    writeOut((report.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    return problems.isEmpty() ? kExitOk : kExitProblems;
}

// Merges one conflict copy into its folder's links file and then removes the copy. The copy must
// sit directly in a store folder and have a conflict-copy name. Both conditions are checked after
// the lock is taken and before the password prompt.
int runMerge(const CliOptions& opts) {
    const QString copy = QFileInfo(opts.args.first()).absoluteFilePath();
    // The running program holds the folder's list and its snapshot: merge only while it is
    // closed (it offers the same merge itself).
    std::unique_ptr<QLockFile> inUse;
    if (const auto stop = settleStore(opts.paths, &inUse))
        return *stop;
    // Both sides are passed through cleanPath before comparing, so "/d/./Work" matches a store
    // folder "/d/Work". A match, once found, stays found.
    const QString dir = QDir::cleanPath(QFileInfo(copy).absolutePath());
    bool inStore = false;
    for (const QString& f : storeFolders(opts.paths).folders)
        inStore = inStore || QDir::cleanPath(f) == dir;
    if (!inStore || !isConflictCopyName(QFileInfo(copy).fileName())) {
        printError(QStringLiteral("%1 is not a conflict copy beside a links file of the store "
                                  "(check lists them)")
                       .arg(shown(copy)));
        return kExitBadInput;
    }
    Store store(opts.paths);
    if (const auto failed = unlock(opts, store))
        return *failed;
    const Result<Store::Written> merged = store.mergeConflictCopy(copy, false);
    wipe(store.password());
    if (!merged) {
        printError(merged.error());
        printCause(merged.kind());
        // A failed merge exits with the problems status, not the bad-input status.
        return kExitProblems;
    }
    // On success the note describing what was merged is printed to standard error.
    printError(merged->note);
    return kExitOk;
}

// Creates a new store. Refusals are checked before the password is typed and again under the
// instance lock. The password is read twice, trimmed of blanks at both ends, and checked by
// newPasswordRefusal. Once the trimmed copy exists it is wiped on every path.
int runInit(const CliOptions& opts) {
    if (const auto stop = settleStore(opts.paths))
        return *stop;
    const AppPaths& paths = opts.paths;
    if (const QString refusal = initRefusal(paths); !refusal.isEmpty()) {
        printError(QStringLiteral("refused: %1").arg(refusal));
        return kExitBadInput;
    }
    auto first = readPassword(opts.passwordStdin, "New Vellumark QX password: ");
    if (!first) {
        printError(first.error());
        return kExitBadInput;
    }
    auto second = readPassword(opts.passwordStdin, "The same password again: ");
    if (!second) {
        wipe(first.value());
        // With --password-stdin the message says the password must be given on two lines, instead
        // of passing on the reader's error.
        printError(opts.passwordStdin ? QStringLiteral("init reads the new password twice: give "
                                                       "it on two lines of standard input")
                                      : second.error());
        return kExitBadInput;
    }
    // Compared before trimming, so "pw " and "pw" count as different passwords.
    const bool same = *first == *second;
    // A copy of its own: `first` is wiped next, and TrimBlanks may hand it back as it is.
    QString password = secretCopy(TrimBlanks(*first));
    // A drop in size shows that blanks were trimmed. For example, " pw " (4 characters) becomes
    // "pw" (2), and the user is told once the store is made.
    const bool trimmed = password.size() != first->size();
    wipe(first.value());
    wipe(second.value());
    auto refuse = [&password](const QString& text) {
        wipe(password);
        printError(text + QStringLiteral("; no store was made"));
        return kExitBadInput;
    };
    if (!same)
        return refuse(QStringLiteral("the two passwords differ"));
    if (const QString refusal = newPasswordRefusal(password); !refusal.isEmpty())
        return refuse(refusal);

    if (const Status made = makeOwnerDir(paths.appDataDir); !made)
        return refuse(QStringLiteral("cannot create %1: %2").arg(paths.appDataDir, made.error()));
    // The program must not start on the directory while the store is being made, and the
    // store may have appeared while the password was typed.
    QLockFile inUse(joinPath(paths.appDataDir, kInstanceLockName));
    // A stale-lock age of 0 keeps a lock held by a long-running program from being taken as stale
    // just because it is old.
    inUse.setStaleLockTime(0);
    // A lock held by another process is reported as the store being open; any other lock error is
    // reported as the lock file not being creatable.
    if (!tryStoreLock(inUse))
        return refuse(
            inUse.error() == QLockFile::LockFailedError
                ? QStringLiteral("Vellumark QX or another vellumark-cli has %1 open")
                      .arg(paths.appDataDir)
                : QStringLiteral("cannot create the lock file in %1").arg(paths.appDataDir));
    // Checked again under the lock: a store that appeared while the password was typed is refused
    // here instead of being overwritten.
    if (const QString refusal = initRefusal(paths); !refusal.isEmpty())
        return refuse(QStringLiteral("refused: %1").arg(refusal));
    if (!opts.compatible)
        printError(QStringLiteral("tuning the key derivation to this machine…"));
    const Status created =
        opts.compatible ? createStore(paths, password) : createStrongStore(paths, password);
    wipe(password);
    if (!created) {
        printError(QStringLiteral("cannot create the store: %1").arg(created.error()));
        return kExitBadInput;
    }
    if (trimmed)
        printError(QStringLiteral("note: the blanks at the start and end of what was typed are "
                                  "not part of the password"));
    // Any group or other read or search bit on the application-data directory draws a warning. For
    // example, mode 755 warns and 700 does not.
    if (QFileInfo(paths.appDataDir).permissions() &
        (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::ExeGroup |
         QFileDevice::ExeOther))
        printError(QStringLiteral("warning: other users can enter %1; make it yours only "
                                  "(chmod 700)")
                       .arg(paths.appDataDir));
    printError(opts.compatible
                   ? QStringLiteral("created a new store in %1 in the compatible form (the "
                                    "Windows program's; convert it with `vellumark-cli convert "
                                    "--to strong`)")
                         .arg(paths.appDataDir)
                   : QStringLiteral("created a new store in %1 in the strong form (the Windows "
                                    "program cannot read it)")
                         .arg(paths.appDataDir));
    return kExitOk;
}

// Rewrites every links file in the other form while holding the instance lock. Sets or a folder
// moved and never pasted stop it before the password is asked for. After a successful conversion
// the undo copies are removed.
int runConvert(const CliOptions& opts) {
    // Every folder file is rewritten: only while the program is closed and nothing else writes.
    std::unique_ptr<QLockFile> inUse;
    if (const auto stop = settleStore(opts.paths, &inUse)) {
        printError(QStringLiteral("nothing was converted"));
        return *stop;
    }
    removeEmptiedFormFiles(opts.paths);
    const bool toStrong = *opts.to == QLatin1String("strong");
    // Asking for the form the store already has is not an error: the run exits 0 with a note.
    if (isStrongStore(opts.paths) == toStrong) {
        printError(QStringLiteral("the store is already in the %1 form").arg(*opts.to));
        return kExitOk;
    }
    // Sets or a folder moved in the program and never pasted are staged in the present form.
    // A strong store's are sealed under its key, which this tool does not hold when it settles:
    // the program puts them back when it is unlocked.
    if (hasMovedSets(opts.paths) || hasMovedFolder(opts.paths)) {
        printError(toStrong ? QStringLiteral("sets or a folder moved in Vellumark QX and never "
                                             "pasted could not be put back (see above); start "
                                             "the program to paste them, then convert; nothing "
                                             "was converted")
                            : QStringLiteral("sets or a folder moved in Vellumark QX and never "
                                             "pasted are waiting; start the program and unlock "
                                             "it (it puts them back), paste them, then convert; "
                                             "nothing was converted"));
        return kExitBadInput;
    }
    Store store(opts.paths);
    if (const auto failed = unlock(opts, store))
        return *failed;
    if (toStrong)
        printError(QStringLiteral("tuning the key derivation to this machine…"));
    const ConvertOutcome done = convertStore(store, toStrong, opts.replace, nullptr);
    wipe(store.password());
    // Listed whether or not the conversion went ahead. Without --replace these are the sets that
    // kept anything from changing; with it, they are the sets that lost characters.
    for (const QString& set : done.unfit)
        printError(QStringLiteral("%1: %2").arg(
            opts.replace ? QStringLiteral("characters replaced by \"?\"")
                         : QStringLiteral("cannot be stored in Windows-1252"),
            set));
    if (!done.converted) {
        printError(done.error);
        printCause(done.kind);
        // `pending` means the conversion is decided, and the next run or program start finishes
        // it, so the message must not claim that nothing changed.
        if (done.pending)
            printError(QStringLiteral("the conversion is decided but not finished; the next "
                                      "vellumark-cli run or start of Vellumark QX finishes it"));
        return kExitBadInput;
    }
    // The undo copies are in the old form; an undo would mix the two.
    if (const Status discarded = discardUndoSet(opts.paths.appDataDir); !discarded)
        printError(QStringLiteral("warning: the undo copies could not be removed: %1")
                       .arg(discarded.error()));
    // For example: "converted 40 set(s) in 3 links file(s) to the strong form; the Windows program
    // cannot read it".
    printError(
        QStringLiteral("converted %1 set(s) in %2 links file(s) to the %3 form%4")
            .arg(done.sets)
            .arg(done.folders)
            .arg(*opts.to)
            .arg(toStrong ? QStringLiteral("; the Windows program cannot read it") : QString()));
    return kExitOk;
}

} // namespace vqx::cli
