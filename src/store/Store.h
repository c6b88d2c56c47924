#pragma once

#include "crypto/ModCrypt.h"
#include "fs/Paths.h"
#include "fs/Result.h"
#include "store/FolderList.h"
#include "store/SetMerge.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace vqx {

// What a folder's links file was when the store read it. The content hash decides whether it
// changed (a sync tool may keep size and time, a touch may change the time only); the rest says
// which file it was.
struct FileIdentity {
    bool exists = false;
    qint64 size = 0;
    qint64 mtimeNs = 0;
    quint64 inode = 0;
    quint64 device = 0;
    QByteArray hash; // of the content (contentHash)
    bool sameContent(const FileIdentity& o) const {
        return exists == o.exists && size == o.size && hash == o.hash;
    }
};
// The hash fileIdentity gives for a file holding these bytes.
QByteArray contentHash(QByteArrayView bytes);
// The identity of the file at `path` now (no file: exists false). Reads the whole file.
Result<FileIdentity> fileIdentity(const QString& path);

// Conflict copies a sync tool left beside a folder's links file ("VelURL.sync-conflict-…
// .dab", "VelURL (… conflicted copy …).dab"), full paths, sorted.
QStringList conflictCopies(const QString& folderDir);
bool isConflictCopyName(const QString& fileName);

// The one way the window and the command-line tool reach folder files for the writes that
// must not overwrite changes made elsewhere. It is where the data-root paths, the cipher and
// the window password live (the application state and the window reach them through it), and
// it keeps a snapshot of each folder file it read: its identity and its sets as read, the base
// of a merge. Every write compares the file with the snapshot first; a file changed on disk is
// read again and merged set by set with the caller's rows before the write.
class Store {
public:
    Store() = default;
    explicit Store(AppPaths paths, QString password = {})
        : paths_(std::move(paths)), password_(std::move(password)) {}
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    AppPaths& paths() { return paths_; }
    const AppPaths& paths() const { return paths_; }
    // The cipher's key schedule changes with every use, not what the store holds.
    ModCrypt& crypt() const { return crypt_; }
    QString& password() { return password_; }
    const QString& password() const { return password_; }

    // A change decided but not finished (its journal in the application-data directory):
    // completes it, or gives why it cannot. While it cannot, the store keeps the reason and
    // refuses every write until a later settle succeeds (each write tries first).
    Status settle();
    // Why writes are refused now; empty when no change is left unfinished.
    const QString& unsettled() const { return unsettled_; }
    // settle() before a write, for every writer of store files: the refusal, naming the
    // unfinished change, when it fails.
    Status beforeWrite();

    // Loads a folder's list (as loadFolderList) and keeps its snapshot.
    LoadResult load(const QString& folderDir, bool hideUsernames);
    // True when the folder's file is not what the snapshot holds (no snapshot: false).
    bool changedOnDisk(const QString& folderDir) const;
    bool hasSnapshot(const QString& folderDir) const;
    void forget(const QString& folderDir);
    // Forgets every snapshot (the window locks: digests of clear titles and names go too).
    void forgetAll() { snapshots_.clear(); }
    // The window locks: the window password is wiped, a strong store's key and every snapshot
    // are forgotten. The store is reached again only by a new unlock.
    void forgetSecrets();

    // What a write did: the rows the file now holds (keyed 1..n after a merge) and where the
    // caller's current row went; `note` is set when the file had changed elsewhere.
    struct Written {
        std::vector<ListRow> rows;
        int current = -1;
        bool merged = false;
        QString note; // plain words for the status bar
    };
    // The rows to write for `mine` (the caller's rows with its change applied): `mine` itself
    // when the file is unchanged, else the merge of the file now with them. Nothing is written:
    // for writers that write the folder with other files (moved sets); they call noteWritten.
    Result<Written> prepare(const QString& folderDir, const std::vector<ListRow>& mine, int current,
                            bool hideUsernames);
    // Writes the folder's file to hold `mine` (merged first when it changed on disk) through
    // the atomic write, and keeps the new snapshot.
    Result<Written> writeFolder(const QString& folderDir, const std::vector<ListRow>& mine,
                                int current, bool hideUsernames);
    // Renames row `row`'s set: in place when the file is unchanged, else the set with that
    // content in the file now (merged) is renamed.
    Result<Written> writeTitle(const QString& folderDir, const std::vector<ListRow>& rows, int row,
                               const QString& title, bool hideUsernames);
    // After the caller wrote the folder's file itself (an append, a write with other files):
    // the new snapshot, from the rows the file now holds.
    void noteWritten(const QString& folderDir, const std::vector<ListRow>& rows);

    // Merges a conflict copy into its folder (the copy as the other side, no common base:
    // every set of both kept once), writes the folder, then removes the copy.
    // A copy written under another window password is refused, both files left unchanged.
    Result<Written> mergeConflictCopy(const QString& copyPath, bool hideUsernames);
    // Empty when a conflict copy's sets read under the window password (or nothing can be
    // told), else why it cannot be merged, naming the copy.
    QString otherKeyRefusal(const QString& copyPath) const;

private:
    struct Snapshot {
        FileIdentity identity;
        // The rows as read or written, in file order: the base of a merge. Shared with the
        // list's own rows (Qt's implicit sharing), so keeping them costs little; their keys are
        // worked out only when a merge needs them.
        std::vector<ListRow> rows;
    };
    struct Read {
        LoadResult list;
        FileIdentity identity;
    };
    Result<Read> readFolder(const QString& folderDir, bool hideUsernames) const;
    Result<Written> mergedWith(const QString& folderDir, const std::vector<SetKey>& base,
                               const std::vector<ListRow>& mine, int current, bool hideUsernames,
                               const QString& what) const;
    // Writes the folder's rows when `ready` holds them, and keeps them as its snapshot.
    Result<Written> saved(const QString& folderDir, Result<Written> ready);
    static QString key(const QString& folderDir);
    static constexpr size_t kKeySamples = 8; // sets sampled to tell a copy's key

    AppPaths paths_;
    mutable ModCrypt crypt_;
    QString password_; // the window password; empty while locked
    QHash<QString, Snapshot> snapshots_;
    QString unsettled_;
};

} // namespace vqx
