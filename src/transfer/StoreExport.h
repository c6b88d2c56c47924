#pragma once

#include "fs/Paths.h"
#include "fs/Result.h"
#include "transfer/Formats.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace vqx {
class Store;
}

namespace vqx::transfer {

// What an export of the whole store did.
struct ExportOutcome {
    bool written = false;           // every part reached `put` (or the file)
    QString error;                  // why not, when a file was to be written
    ErrorKind kind = ErrorKind::Io; // of that failure
    int sets = 0;
    QStringList skipped;  // folders left out (a link, not a directory, unreadable)
    QStringList problems; // damaged records, left out
};

// An export reads the store without its lock, so the window may change the window password
// meanwhile; sets read under the new password and decrypted with the old one would be garbage.
// A change of the password always replaces the password file, and its journal is on disk while
// its files are renamed. So an export is right when the password file seen before the password
// was checked is the very file seen after the last set was read, and no such change was under
// way at either end: taken before the password is checked, confirmed after the last read.
class PasswordFileWatch {
public:
    explicit PasswordFileWatch(const AppPaths& paths);
    // "" while nothing has changed; else why the export cannot be trusted.
    QString changed() const;

private:
    struct Stamp {
        bool exists = false;
        qint64 device = 0, inode = 0, size = 0, modified = 0, statusChanged = 0;
        QByteArray bytes;
        bool operator==(const Stamp&) const = default;
    };
    static Stamp stampOf(const QString& path);
    QString underWay() const;

    AppPaths paths_;
    Stamp before_;
    Stamp beforeKey_; // a strong store's key file
    QString busyBefore_;
};

// Writes every set of the unlocked store (in its form, with its cipher), folder by folder, in
// `format` to `put` as the store is read, through a small buffer: memory stays the same whatever
// the store's size. Every buffer is wiped once handed on. `progress` (may be empty) hears (folders
// done, folders) after each folder.
[[nodiscard]] ExportOutcome exportStore(const Store& store, Format format,
                                        const std::function<bool(const QByteArray&)>& put,
                                        const std::function<void(int, int)>& progress = {});
// The same into a new file at `output` (written beside and renamed over, the old file kept
// whole on any failure). The caller has checked the place with exportOutputRefusal. `confirm`
// (when given) is asked after the last set is written: a failure abandons the new file.
[[nodiscard]] ExportOutcome exportStoreToFile(const Store& store, Format format,
                                              const QString& output,
                                              const std::function<void(int, int)>& progress = {},
                                              const std::function<Status()>& confirm = {});

} // namespace vqx::transfer
