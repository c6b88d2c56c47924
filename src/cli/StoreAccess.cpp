/*
 * Gives the command-line tool its access to the store. It decides whether the store is in the
 * strong form (a key file) or the compatible form (a password file), checks a typed window
 * password against whichever form applies, lists the folder tree, and reads each folder's links
 * file record by record. scanLinksFile is the one reader: it decodes a strong file whole or a
 * compatible file one record at a time, and it collects problems instead of stopping. importSets
 * checks every target folder and reads every existing file first, builds each folder's new links
 * file, then stages all of them under one FileSwitch journal and commits them together.
 */
#include "cli/StoreAccess.h"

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

namespace vqx::cli {

// The advice depends on whether sets are already stored: with sets present, a newly chosen
// password would not open them, so the message points to the earlier password instead of to init.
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
    // Cases: a symbolic link is strong; a missing path is compatible; an empty regular file is
    // compatible; a non-empty file, or a directory at that path, is strong.
    return fi.isSymLink() || (fi.exists() && !(fi.isFile() && fi.size() == 0));
}

namespace {

UnlockResult openStrongStore(const AppPaths& paths, const QString& candidate, ModCrypt& crypt) {
    UnlockResult out;
    const QString file = keyFilePath(paths.dataRoot);
    auto bytes = readWholeFile(file, Links::Refuse, KeyFileInfo::kSize + 1);
    if (!bytes) {
        out.message = QStringLiteral("cannot read the key file %1: %2").arg(file, bytes.error());
        return out;
    }
    // Only None loads the store key. WrongPassword gives the Wrong status. Damaged, Unsupported
    // and NoResources keep UnlockResult's default status and differ only in their message.
    KeyOpen opened = openKeyFile(*bytes, candidate);
    switch (opened.fault) {
    case KeyFault::None:
        crypt.setStrongStore(std::move(opened.storeKey), opened.info);
        out.status = Unlock::Accepted;
        return out;
    case KeyFault::WrongPassword:
        out.status = Unlock::Wrong;
        out.message = QStringLiteral("Bad Password; Unable To Open Files.");
        return out;
    case KeyFault::Damaged:
        out.message = QStringLiteral("the key file %1 is damaged (%2); the store cannot be "
                                     "opened without it: put back a back-up copy of it")
                          .arg(file, opened.error);
        return out;
    case KeyFault::Unsupported:
    case KeyFault::NoResources:
        break;
    }
    out.message = QStringLiteral("the key file %1 cannot be opened: %2").arg(file, opened.error);
    return out;
}

} // namespace

// A strong store is checked against its key file alone. Otherwise a missing password file, or a
// file that holds no record, gives NoPassword; an unreadable file keeps the default status with a
// message; only a record that opens with the candidate gives Accepted.
UnlockResult checkWindowPassword(const AppPaths& paths, const QString& candidate, ModCrypt& crypt) {
    if (isStrongStore(paths))
        return openStrongStore(paths, candidate, crypt);
    UnlockResult out;
    if (!QFileInfo::exists(paths.passwordFile)) {
        out.status = Unlock::NoPassword;
        out.message = noPasswordMessage(paths, false);
        return out;
    }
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
    // A crypt session is held while the record is tested, as around every cipher use in this file.
    CryptSession session(crypt);
    if (!(**record).opensWith(crypt, candidate)) {
        out.status = Unlock::Wrong;
        out.message = QStringLiteral("Bad Password; Unable To Open Files.");
        return out;
    }
    out.status = Unlock::Accepted;
    return out;
}

StoreTree storeFolders(const AppPaths& paths) {
    const QFileInfo root(paths.dataRoot);
    // A linked or non-directory root returns no folders, and its message goes in the second
    // member, the same list that foldersBelow fills with skipped entries.
    if (root.isSymLink())
        return {{},
                {QStringLiteral("the data root %1 is a symbolic link; the store is never read "
                                "through one (Vellumark QX does not start with it)")
                     .arg(paths.dataRoot)}};
    // A root that does not exist yet is an empty store, not an error.
    if (!root.exists())
        return {{paths.dataRoot}, {}}; // an empty store: the root only, nothing in it
    if (!root.isDir())
        return {{}, {QStringLiteral("the data root %1 is not a directory").arg(paths.dataRoot)}};
    return foldersBelow(paths.dataRoot);
}

StoreTree foldersBelow(const QString& dir) {
    StoreTree tree;
    QString firstError;
    // Trouble with single entries comes back in tree.skipped.
    tree.folders = ListFolderTree({dir}, firstError, &tree.skipped);
    return tree;
}

// Example: data root "/d" and dir "/d/a/b" give {"a", "b"}. The root itself gives an empty list.
QStringList folderNames(const AppPaths& paths, const QString& dir) {
    const QString rel = QDir(paths.dataRoot).relativeFilePath(dir);
    if (rel.isEmpty() || rel == QLatin1String("."))
        return {};
    return rel.split(QLatin1Char('/'));
}

// The inverse of folderNames: {"a", "b"} gives the data root joined with "a", then "b"; an empty
// list gives the data root itself.
QString folderDir(const AppPaths& paths, const QStringList& names) {
    QString dir = paths.dataRoot;
    for (const QString& n : names)
        dir = joinPath(dir, n);
    return dir;
}

FolderScan scanFolderRecords(const QString& dir, ModCrypt& crypt, const QString& password,
                             const std::function<void(LinksRecord&&)>& each) {
    return scanLinksFile(linksFilePath(dir), crypt, password, each);
}

FolderScan scanLinksFile(const QString& file, ModCrypt& crypt, const QString& password,
                         const std::function<void(LinksRecord&&)>& each) {
    FolderScan out;
    const QFileInfo fi(file);
    // A folder without a links file has no records and no problem. A dangling link does not return
    // here, so it is reported below as unreadable.
    if (!fi.exists() && !fi.isSymLink())
        return out;
    // The strong form decodes the whole file at once and passes each record with a zero-based
    // index, shown here plus one. The compatible form reads fixed-size records one after another.
    if (crypt.strong()) {
        auto bytes = readWholeFile(file);
        if (!bytes) {
            out.problems << QStringLiteral("%1: cannot read: %2").arg(file, bytes.error());
            return out;
        }
        out.fileSize = bytes->size();
        if (bytes->isEmpty()) {
            out.problems << QStringLiteral("%1: empty links file").arg(file);
            return out;
        }
        const StrongLinksOpen opened =
            decodeStrongFolder(*bytes, crypt, [&](quint32 index, LinksRecord&& r) {
                if (!r.damage.isEmpty())
                    out.problems << QStringLiteral("%1: record %2: %3")
                                        .arg(file)
                                        .arg(index + 1)
                                        .arg(r.damage.join(QStringLiteral("; ")));
                ++out.records;
                each(std::move(r));
            });
        // A fatal decode failure is reported alongside the damage found at single spots. Records
        // decoded before the failure have already been passed to `each`.
        if (!opened.ok())
            out.problems << QStringLiteral("%1: %2").arg(file, strongFatalText(opened));
        for (const StrongDamage& d : opened.damage)
            out.problems << QStringLiteral("%1: %2").arg(file, d.text());
        return out;
    }
    auto opened = LinksReader::open(file);
    if (!opened) {
        out.problems << QStringLiteral("%1: cannot read: %2").arg(file, opened.error());
        return out;
    }
    LinksReader reader = std::move(opened).value();
    out.fileSize = reader.fileSize();
    if (reader.fileSize() == 0) {
        out.problems << QStringLiteral("%1: empty links file").arg(file);
        return out;
    }
    // Example: a file of two whole records plus 10 bytes gives rest 10, reported as 10 bytes after
    // record 2. The whole records are still read.
    if (const qint64 rest = reader.tailBytes(); rest != 0)
        out.problems << QStringLiteral("%1: wrong size %2 bytes (not a whole number of %3-byte "
                                       "records; %4 bytes after record %5 not read)")
                            .arg(file)
                            .arg(reader.fileSize())
                            .arg(LinksRecord::kSize)
                            .arg(rest)
                            .arg(reader.recordCount());
    CryptSession session(crypt);
    // next() gives each record's bytes and null at the end or on a read error; failed() tells
    // which of the two happened. recordsRead() already counts the current record, so it gives the
    // one-based number in the messages.
    while (const char* bytes = reader.next()) {
        LinksRecord r = decodeLinksRecord(bytes, crypt, password);
        if (!r.damage.isEmpty())
            out.problems << QStringLiteral("%1: record %2: %3")
                                .arg(file)
                                .arg(reader.recordsRead())
                                .arg(r.damage.join(QStringLiteral("; ")));
        ++out.records;
        each(std::move(r));
    }
    if (reader.failed())
        out.problems << QStringLiteral("%1: cannot read: %2").arg(file, reader.error());
    return out;
}

// Collects every record in memory, with the same problems and file size the scan reports.
FolderRecords readFolderRecords(const QString& dir, ModCrypt& crypt, const QString& password) {
    FolderRecords out;
    const FolderScan scan = scanFolderRecords(
        dir, crypt, password, [&out](LinksRecord&& r) { out.records.push_back(std::move(r)); });
    out.problems = scan.problems;
    out.fileSize = scan.fileSize;
    return out;
}

// Returns an empty string when the folder may be created and written. Otherwise it returns the
// first reason found, checking name by name from the root down; a part that does not exist yet is
// allowed.
QString folderRefusal(const AppPaths& paths, const QStringList& names) {
    QString dir = paths.dataRoot;
    const QFileInfo root(dir);
    if (root.exists() && !root.isDir())
        return QStringLiteral("the data root %1 is not a directory").arg(dir);
    for (const QString& n : names) {
        if (const QString problem = folderNameProblem(n); !problem.isEmpty())
            return QStringLiteral("folder name \"%1\" is not allowed: %2").arg(shown(n), problem);
        dir = joinPath(dir, n);
        const QFileInfo fi(dir);
        if (fi.isSymLink())
            return QStringLiteral("%1 is a link; folders are only created inside the data root")
                .arg(shown(dir));
        if (fi.exists() && !fi.isDir())
            return QStringLiteral("%1 is not a directory").arg(shown(dir));
    }
    const QFileInfo links(linksFilePath(dir));
    if (links.isSymLink() || (links.exists() && !links.isFile()))
        return QStringLiteral("%1 is not a plain file").arg(shown(links.filePath()));
    // The longest path a write into the folder uses must fit the system's limit.
    const qsizetype length = QFile::encodeName(stagedPath(links.absoluteFilePath())).size();
    // PATH_MAX counts the terminating NUL, so the path must be shorter than it. Where PATH_MAX is
    // 4096, a 4096-byte path is refused and 4095 is reported as the allowed length.
    if (length >= PATH_MAX)
        return QStringLiteral("the path of folder %1 is too long (%2 bytes with its links file; "
                              "the system allows %3)")
            .arg(shown(folderNames(paths, dir).join(QLatin1Char('/'))))
            .arg(length)
            .arg(PATH_MAX - 1);
    return {};
}

QString methodName(qint16 method) {
    switch (method) {
    case kAutoEnter:
        return QStringLiteral("Auto-Enter");
    case kDirectEnter:
        return QStringLiteral("Direct-Enter");
    case kManualEnter:
        return QStringLiteral("Manual-Enter");
    }
    // An unknown value is shown as a number: 7 gives "method 7".
    return QStringLiteral("method %1").arg(method);
}

namespace {

// Creates the directory and any missing parents inside the data root, one level at a time so
// that every new directory is its owner's only; records each one made.
Status makeFolder(const AppPaths& paths, const QStringList& names, QStringList& made) {
    QString dir = paths.dataRoot;
    // k runs from 0 up to names.size(), so the data root itself is made when it is missing.
    // Example: for {"a", "b"}, the loop tries the root, then root/a, then root/a/b. Directories
    // that already exist are skipped and not recorded, so removeFolders only touches what this
    // call made.
    for (qsizetype k = 0; k <= names.size(); ++k) {
        if (k > 0)
            dir = joinPath(dir, names[k - 1]);
        if (QFileInfo(dir).isDir())
            continue;
        if (const Status s = makeOwnerDir(dir); !s)
            return Status::failure(
                QStringLiteral("cannot create folder %1: %2").arg(dir, s.error()));
        made << dir;
        // The new folder's name is on disk before any file in it is switched into place.
        if (const Status s = syncDirectory(QFileInfo(dir).absolutePath()); !s)
            return Status::failure(
                QStringLiteral("cannot create folder %1: %2").arg(dir, s.error()));
    }
    return {};
}

// Removes the directories an abandoned import made, deepest first; only empty ones go.
void removeFolders(const QStringList& made) {
    // `made` is in creation order, parents before children, so walking it backwards removes
    // children first. rmdir leaves any directory that is not empty.
    for (qsizetype k = made.size() - 1; k >= 0; --k)
        QDir().rmdir(made[k]);
}

} // namespace

ImportOutcome importSets(const AppPaths& paths, const QStringList& base, const TransferData& data,
                         ModCrypt& crypt, const QString& password,
                         const std::function<void(int, int)>& progress) {
    ImportOutcome out;
    // Target folders in the order they first appear; each gets its new records' bytes.
    struct Target {
        QStringList names;
        QByteArray existing;
        bool existed = false; // the links file was there when read
        QByteArray added;
        int sets = 0;
        std::vector<LinksRecord> records;  // strong form: the file's records
        std::vector<LinksRecord> imported; // strong form: the new ones
    };
    const bool strong = crypt.strong();
    std::vector<Target> targets;
    std::map<QStringList, size_t> index;
    // Maps folder names to indexes in `targets`, keeping the order of first appearance. Every
    // target is created by the two loops just below, so later lookups never grow the vector and
    // the reference returned there stays valid.
    auto targetFor = [&](const QStringList& names) -> Target& {
        auto it = index.find(names);
        if (it == index.end()) {
            it = index.emplace(names, targets.size()).first;
            targets.push_back({names, {}, {}, {}, 0, {}, {}});
        }
        return targets[it->second];
    };
    // Folders from data.folders become targets even when they have no sets, so they are created;
    // with no sets, their links file is never written.
    for (const QStringList& f : data.folders)
        targetFor(base + f);
    for (const TransferSet& s : data.sets)
        targetFor(base + s.folder);

    // The memory form of every strong record's password is wiped however the import ends.
    struct WipeRecords {
        std::vector<Target>& targets;
        ~WipeRecords() {
            for (Target& t : targets) {
                for (LinksRecord& r : t.records)
                    wipe(r.passwordCipher);
                for (LinksRecord& r : t.imported)
                    wipe(r.passwordCipher);
            }
        }
    } wipeRecords{targets};
    // A folder's links file as it is now (in the strong form, also its records); empty when it
    // was read, else why not.
    const auto readExisting = [&paths, &crypt, strong](Target& t) -> QString {
        const QString file = linksFilePath(folderDir(paths, t.names));
        // Everything is reset first, because the same folder is read again when another program
        // changes its file during the import.
        t.existing.clear();
        t.existed = false;
        for (LinksRecord& r : t.records)
            wipe(r.passwordCipher);
        t.records.clear();
        if (!QFileInfo::exists(file))
            return {};
        auto bytes = readWholeFile(file);
        if (!bytes)
            return QStringLiteral("cannot read %1: %2").arg(file, bytes.error());
        if (strong) {
            const StrongLinksOpen opened =
                decodeStrongFolder(*bytes, crypt, [&t](quint32, LinksRecord&& r) {
                    t.records.push_back(std::move(r));
                });
            // sound() also rejects damage at single spots, not only fatal failures, so an import
            // never rewrites a damaged strong file. The compatible form only has its size checked.
            if (!opened.sound()) {
                QStringList why;
                if (!opened.ok())
                    why << strongFatalText(opened);
                for (const StrongDamage& d : opened.damage)
                    why << d.text();
                return QStringLiteral("%1 is damaged (%2); run the check command")
                    .arg(file, why.join(QStringLiteral("; ")));
            }
        } else if (bytes->size() % LinksRecord::kSize != 0) {
            return QStringLiteral("%1 is damaged (%2 bytes, not a whole number of %3-byte "
                                  "records); run the check command")
                .arg(file)
                .arg(bytes->size())
                .arg(LinksRecord::kSize);
        }
        t.existing = *bytes;
        t.existed = true;
        return {};
    };
    // The strong form's new file, sealed whole: the file's records, then the imported ones.
    const auto sealStrong = [&crypt](Target& t) -> QString {
        // The first `own` indexes take the file's records and the rest take the imported ones.
        // With 3 own and 2 imported records, i = 0..2 reads records and i = 3..4 reads
        // imported[0..1].
        const size_t own = t.records.size();
        auto sealed = encodeStrongFolder(
            own + t.imported.size(),
            [&t, own](size_t i) { return i < own ? t.records[i] : t.imported[i - own]; }, crypt);
        if (!sealed)
            return sealed.error();
        t.added = *sealed;
        return {};
    };
    // Check every folder and read every existing file before anything is written.
    for (Target& t : targets) {
        const QString refusal = folderRefusal(paths, t.names);
        if (!refusal.isEmpty()) {
            out.error = QStringLiteral("refused: %1").arg(refusal);
            return out;
        }
        if (QString error = readExisting(t); !error.isEmpty()) {
            out.error = error;
            return out;
        }
    }
    {
        CryptSession session(crypt);
        for (const TransferSet& s : data.sets) {
            LinksRecord r;
            r.title = s.title;
            r.url = s.url;
            r.username = s.username;
            r.method = s.method;
            r.passwordCipher = crypt.EncryptStr(s.password, password);
            r.userBox = s.userBox;
            r.userId = s.userId;
            r.passBox = s.passBox;
            r.passId = s.passId;
            Target& t = targetFor(base + s.folder);
            if (strong) {
                // The file is sealed whole below, once every folder's records are known.
                if (r.passwordCipher.isEmpty() && !s.password.isEmpty()) {
                    out.error = QStringLiteral("the store key is not held; nothing was written");
                    return out;
                }
                t.imported.push_back(std::move(r));
            } else {
                // Each compatible record encodes to exactly kSize bytes; any other length means
                // encryption failed.
                const QByteArray record = encodeLinksRecord(r, crypt, password);
                wipe(r.passwordCipher);
                if (record.size() != LinksRecord::kSize) {
                    out.error =
                        QStringLiteral("the cipher service was not ready; nothing was written");
                    return out;
                }
                t.added += record;
            }
            ++t.sets;
            // `made` is the set's one-based position. Progress goes out every 256 sets and at the
            // last one: 600 sets report 256, 512 and 600.
            const int made = int(&s - data.sets.data()) + 1;
            if (progress && (made % 256 == 0 || made == int(data.sets.size())))
                progress(made, int(data.sets.size()));
        }
        if (strong)
            for (Target& t : targets) {
                // A target with no sets keeps an empty `added` and is left out of the switch.
                if (t.sets == 0)
                    continue;
                if (QString error = sealStrong(t); !error.isEmpty()) {
                    out.error = QStringLiteral("%1; nothing was written").arg(error);
                    return out;
                }
            }
    }

    // Every folder's new links file is written beside the old one, then all are switched
    // together: a failure or a kill up to the switch leaves every old file as it was.
    QStringList made;
    FileSwitch change(switchJournalPath(paths.appDataDir));
    // Undoes the staged files, removes the directories this call made, and returns the outcome
    // with the error.
    auto abandon = [&](const QString& error, ErrorKind kind = ErrorKind::Io) {
        change.abandon();
        removeFolders(made);
        out.error = error;
        out.kind = kind;
        return out;
    };
    for (const Target& t : targets) {
        // Every folder, including folders that only came from data.folders, exists before the
        // switch is declared.
        if (const Status s = makeFolder(paths, t.names, made); !s)
            return abandon(s.error(), s.kind());
    }
    QStringList files;
    for (const Target& t : targets)
        if (!t.added.isEmpty())
            files << linksFilePath(folderDir(paths, t.names));
    // The files are declared in the journal before any of them is staged.
    if (const Status s = change.declare(files); !s)
        return abandon(QStringLiteral("cannot record the change: %1").arg(s.error()), s.kind());
    // A folder's new file beside the old one: the strong form's sealed whole, else the file as
    // read followed by the new records.
    const auto stage = [&change, strong](const Target& t, const QString& file) {
        return change.stage(file, [&t, strong](QIODevice& device) {
            if (strong)
                return writeAll(device, t.added);
            if (const Status s = writeAll(device, t.existing); !s)
                return s;
            return writeAll(device, t.added);
        });
    };
    int sets = 0;
    int folders = 0;
    for (const Target& t : targets) {
        if (t.added.isEmpty())
            continue;
        const QString file = linksFilePath(folderDir(paths, t.names));
        if (const Status s = stage(t, file); !s)
            return abandon(QStringLiteral("cannot write %1: %2").arg(file, s.error()), s.kind());
        sets += t.sets;
        ++folders;
    }
    // A folder file another program (a sync tool) changed since it was read would lose that
    // change in the switch: compared with what was read, and when it changed, read again and
    // its new file staged anew from it (the import only adds sets, so the file as it is now
    // followed by the imported sets is the merge). A file that keeps changing is left alone.
    for (int round = 0;; ++round) {
        bool changed = false;
        for (Target& t : targets) {
            if (t.added.isEmpty())
                continue;
            const QString file = linksFilePath(folderDir(paths, t.names));
            const Result<FileIdentity> now = fileIdentity(file);
            const bool same = now && now->exists == t.existed &&
                              (!t.existed || now->hash == contentHash(t.existing));
            if (same)
                continue;
            if (round == 3)
                return abandon(QStringLiteral("%1 kept changing on disk while the import ran "
                                              "(another program writes it); run the import "
                                              "again")
                                   .arg(file));
            changed = true;
            // A file that turned unreadable or damaged meanwhile abandons the whole import.
            if (QString error = readExisting(t); !error.isEmpty())
                return abandon(error);
            if (strong)
                if (QString error = sealStrong(t); !error.isEmpty())
                    return abandon(error);
            if (const Status s = stage(t, file); !s)
                return abandon(QStringLiteral("cannot write %1: %2").arg(file, s.error()),
                               s.kind());
            // A file staged again in several rounds is still listed once.
            if (!out.changedMeanwhile.contains(file))
                out.changedMeanwhile << file;
        }
        if (!changed)
            break;
    }
    if (const Status s = change.commit(); !s) {
        // The journal decides: when it was marked for switching, the next run finishes it.
        out.pending = QFileInfo::exists(switchJournalPath(paths.appDataDir));
        if (!out.pending)
            removeFolders(made);
        out.error = QStringLiteral("cannot switch to the new links files: %1").arg(s.error());
        out.kind = s.kind();
        return out;
    }
    // Counts only folders whose links file was written; folders created without sets are not
    // counted.
    out.sets = sets;
    out.folders = folders;
    return out;
}

} // namespace vqx::cli
