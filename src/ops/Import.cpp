#include "ops/Import.h"

#include "base/Module1.h"
#include "crypto/Ansi.h"
#include "crypto/ModCrypt.h"
#include "fs/FileIo.h"
#include "store/FolderList.h"
#include "store/Store.h"
#include "store/StoreFolders.h"
#include "store/StrongLinks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <climits>
#include <map>

namespace vqx::ops {

using transfer::folderNameProblem;
using transfer::shown;
using transfer::TransferData;
using transfer::TransferSet;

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
    if (length >= PATH_MAX)
        return QStringLiteral("the path of folder %1 is too long (%2 bytes with its links file; "
                              "the system allows %3)")
            .arg(shown(folderNames(paths, dir).join(QLatin1Char('/'))))
            .arg(length)
            .arg(PATH_MAX - 1);
    return {};
}

namespace {

// Creates the directory and any missing parents inside the data root, one level at a time so
// that every new directory is its owner's only; records each one made.
Status makeFolder(const AppPaths& paths, const QStringList& names, QStringList& made) {
    QString dir = paths.dataRoot;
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
    for (qsizetype k = made.size() - 1; k >= 0; --k)
        QDir().rmdir(made[k]);
}

} // namespace

namespace {

// One import, in the order it runs: plan the target folders and read their files, encode the
// new records, stage every new file beside its old one, read again what changed meanwhile,
// then switch all together. Each step returns an empty text or why the import stops; nothing
// is written before staging, and a stop after it abandons the switch.
class ImportRun {
public:
    ImportRun(Store& store, const QStringList& base, const TransferData& data,
              const std::function<void(int, int)>& progress)
        : store_(store), paths_(store.paths()), crypt_(store.crypt()), base_(base), data_(data),
          progress_(progress), strong_(crypt_.strong()),
          change_(switchJournalPath(paths_.appDataDir)) {}
    ImportRun(const ImportRun&) = delete;
    ImportRun& operator=(const ImportRun&) = delete;
    // The memory form of every strong record's password is wiped however the import ends.
    ~ImportRun() {
        for (Target& t : targets_) {
            for (LinksRecord& r : t.records)
                wipe(r.passwordCipher);
            for (LinksRecord& r : t.imported)
                wipe(r.passwordCipher);
        }
    }

    ImportOutcome run();

private:
    // A target folder, in the order it first appears, with its new records' bytes.
    struct Target {
        QStringList names;
        QByteArray existing;
        bool existed = false; // the links file was there when read
        QByteArray added;
        int sets = 0;
        std::vector<LinksRecord> records;  // strong form: the file's records
        std::vector<LinksRecord> imported; // strong form: the new ones
    };

    Target& targetFor(const QStringList& names);
    QString fileOf(const Target& t) const { return linksFilePath(folderDir(paths_, t.names)); }
    QString readExisting(Target& t);
    QString sealStrong(Target& t);
    Status stageOne(const Target& t);

    QString plan();
    QString encode();
    Status stage();
    Status reread();
    ImportOutcome fail(const QString& error, ErrorKind kind = ErrorKind::Io);

    Store& store_;
    const AppPaths& paths_;
    ModCrypt& crypt_;
    const QStringList& base_;
    const TransferData& data_;
    const std::function<void(int, int)>& progress_;
    const bool strong_;
    std::vector<Target> targets_;
    std::map<QStringList, size_t> index_;
    FileSwitch change_;
    QStringList made_; // folders this import created
    ImportOutcome out_;
};

ImportRun::Target& ImportRun::targetFor(const QStringList& names) {
    auto it = index_.find(names);
    if (it == index_.end()) {
        it = index_.emplace(names, targets_.size()).first;
        targets_.push_back({names, {}, {}, {}, 0, {}, {}});
    }
    return targets_[it->second];
}

// A folder's links file as it is now (in the strong form, also its records); empty when it
// was read, else why not.
QString ImportRun::readExisting(Target& t) {
    const QString file = fileOf(t);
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
    if (strong_) {
        const StrongLinksOpen opened = decodeStrongFolder(
            *bytes, crypt_, [&t](quint32, LinksRecord&& r) { t.records.push_back(std::move(r)); });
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
}

// The strong form's new file, sealed whole: the file's records, then the imported ones.
QString ImportRun::sealStrong(Target& t) {
    const size_t own = t.records.size();
    auto sealed = encodeStrongFolder(
        own + t.imported.size(),
        [&t, own](size_t i) { return i < own ? t.records[i] : t.imported[i - own]; }, crypt_);
    if (!sealed)
        return sealed.error();
    t.added = *sealed;
    return {};
}

// Every target folder is checked and every existing file read before anything is written.
QString ImportRun::plan() {
    for (const QStringList& f : data_.folders)
        targetFor(base_ + f);
    for (const TransferSet& s : data_.sets)
        targetFor(base_ + s.folder);
    for (Target& t : targets_) {
        if (const QString refusal = folderRefusal(paths_, t.names); !refusal.isEmpty())
            return QStringLiteral("refused: %1").arg(refusal);
        if (QString error = readExisting(t); !error.isEmpty())
            return error;
    }
    return {};
}

// Every record in the store's form: appended bytes in the compatible form, a whole sealed file
// in the strong form.
QString ImportRun::encode() {
    const QString& password = store_.password();
    CryptSession session(crypt_);
    for (const TransferSet& s : data_.sets) {
        LinksRecord r;
        r.title = s.title;
        r.url = s.url;
        r.username = s.username;
        r.method = s.method;
        r.passwordCipher = crypt_.EncryptStr(s.password, password);
        r.userBox = s.userBox;
        r.userId = s.userId;
        r.passBox = s.passBox;
        r.passId = s.passId;
        Target& t = targetFor(base_ + s.folder);
        if (strong_) {
            if (r.passwordCipher.isEmpty() && !s.password.isEmpty())
                return QStringLiteral("the store key is not held; nothing was written");
            t.imported.push_back(std::move(r));
        } else {
            const QByteArray record = encodeLinksRecord(r, crypt_, password);
            wipe(r.passwordCipher);
            if (record.size() != LinksRecord::kSize)
                return QStringLiteral("the cipher service was not ready; nothing was written");
            t.added += record;
        }
        ++t.sets;
        const int made = int(&s - data_.sets.data()) + 1;
        if (progress_ && (made % 256 == 0 || made == int(data_.sets.size())))
            progress_(made, int(data_.sets.size()));
    }
    if (strong_)
        for (Target& t : targets_) {
            if (t.sets == 0)
                continue;
            if (QString error = sealStrong(t); !error.isEmpty())
                return QStringLiteral("%1; nothing was written").arg(error);
        }
    return {};
}

// A folder's new file beside the old one: the strong form's sealed whole, else the file as
// read followed by the new records.
Status ImportRun::stageOne(const Target& t) {
    const QString file = fileOf(t);
    const bool strong = strong_;
    const Status s = change_.stage(file, [&t, strong](QIODevice& device) {
        if (strong)
            return writeAll(device, t.added);
        if (const Status w = writeAll(device, t.existing); !w)
            return w;
        return writeAll(device, t.added);
    });
    if (!s)
        return Status::failure(QStringLiteral("cannot write %1: %2").arg(file, s.error()),
                               s.kind());
    return {};
}

// The folders are made and every new links file written beside the old one under the journal.
Status ImportRun::stage() {
    for (const Target& t : targets_)
        if (const Status s = makeFolder(paths_, t.names, made_); !s)
            return s;
    QStringList files;
    for (const Target& t : targets_)
        if (!t.added.isEmpty())
            files << fileOf(t);
    if (const Status s = change_.declare(files); !s)
        return Status::failure(QStringLiteral("cannot record the change: %1").arg(s.error()),
                               s.kind());
    for (const Target& t : targets_) {
        if (t.added.isEmpty())
            continue;
        if (const Status s = stageOne(t); !s)
            return s;
        out_.sets += t.sets;
        ++out_.folders;
    }
    return {};
}

// A folder file another program (a sync tool) changed since it was read would lose that
// change in the switch: compared with what was read, and when it changed, read again and its
// new file staged anew from it (the import only adds sets, so the file as it is now followed
// by the imported sets is the merge). A file that keeps changing is left alone.
Status ImportRun::reread() {
    for (int round = 0;; ++round) {
        bool changed = false;
        for (Target& t : targets_) {
            if (t.added.isEmpty())
                continue;
            const QString file = fileOf(t);
            const Result<FileIdentity> now = fileIdentity(file);
            const bool same = now && now->exists == t.existed &&
                              (!t.existed || now->hash == contentHash(t.existing));
            if (same)
                continue;
            if (round == 3)
                return Status::failure(QStringLiteral("%1 kept changing on disk while the import "
                                                      "ran (another program writes it); run the "
                                                      "import again")
                                           .arg(file));
            changed = true;
            if (QString error = readExisting(t); !error.isEmpty())
                return Status::failure(error);
            if (strong_)
                if (QString error = sealStrong(t); !error.isEmpty())
                    return Status::failure(error);
            if (const Status s = stageOne(t); !s)
                return s;
            if (!out_.changedMeanwhile.contains(file))
                out_.changedMeanwhile << file;
        }
        if (!changed)
            return {};
    }
}

ImportOutcome ImportRun::fail(const QString& error, ErrorKind kind) {
    change_.abandon();
    removeFolders(made_);
    ImportOutcome out;
    out.error = error;
    out.kind = kind;
    return out;
}

ImportOutcome ImportRun::run() {
    if (const QString error = plan(); !error.isEmpty())
        return fail(error);
    if (const QString error = encode(); !error.isEmpty())
        return fail(error);
    if (const Status s = stage(); !s)
        return fail(s.error(), s.kind());
    if (const Status s = reread(); !s)
        return fail(s.error(), s.kind());
    if (const Status s = change_.commit(); !s) {
        ImportOutcome out;
        // The journal decides: when it was marked for switching, the next run finishes it.
        out.pending = QFileInfo::exists(switchJournalPath(paths_.appDataDir));
        if (!out.pending)
            removeFolders(made_);
        out.error = QStringLiteral("cannot switch to the new links files: %1").arg(s.error());
        out.kind = s.kind();
        return out;
    }
    return out_;
}

} // namespace

ImportOutcome importSets(Store& store, const QStringList& base, const TransferData& data,
                         const std::function<void(int, int)>& progress) {
    ImportRun run(store, base, data, progress);
    return run.run();
}

} // namespace vqx::ops
