#pragma once

#include "app/FileIo.h"
#include "app/Result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

namespace vqx {

class ModCrypt;

// Why a text cannot become the window password, or "" when it can: empty, characters the code
// page cannot store (it could never be typed again), or longer than the password file holds.
QString windowPasswordRefusal(const QString& password);

// Re-encrypts a file set (the password file "VelFil.ini" in `baseDir` and the links file of
// every folder of `baseDir`/"Vellumark QX") from one window password to another, all or
// nothing: every new file is written and synced beside its original, then the journal is
// marked and the files are renamed into place, the password file last. A failure or a kill
// before the mark leaves every old file as it was; after it, completePendingSwitch on the
// journal finishes the renames. The store thus always opens with exactly one password.
//
// Runs in steps so that a window can show progress and stay responsive: start(), then step()
// until finished(), then commit(). Destroying it before commit() removes the new files.
//
// A record whose length prefix is damaged is re-encrypted over the whole width of the field,
// so that it reads exactly as before under the new password, and named in notes(); the part
// of a file after its last whole record is copied unchanged (nothing reads it) and named too.
class StoreReencryption {
public:
    StoreReencryption(QString baseDir, QString journalPath);
    ~StoreReencryption();
    StoreReencryption(const StoreReencryption&) = delete;
    StoreReencryption& operator=(const StoreReencryption&) = delete;

    // Checks that the old password opens the password file, lists the folders and records
    // the targets in the journal. Nothing of the set is changed when it fails. An unfinished
    // switch left at the journal is brought to its end first.
    Status start(ModCrypt& crypt, const QString& oldPassword, const QString& newPassword);
    // Writes the next new file beside its original.
    Status step();
    bool finished() const { return next_ >= files_.size() && passwordStaged_; }
    // Renames the new files into place, the password file last.
    Status commit();

    int total() const { return int(files_.size()) + 1; }
    int done() const { return int(next_) + (passwordStaged_ ? 1 : 0); }
    // Damaged records and unreadable parts kept as they were, folders left out (links).
    const QStringList& notes() const { return notes_; }
    int setCount() const { return sets_; }

private:
    Status stageLinks(const QString& file);

    QString base_;
    QString journal_;
    std::unique_ptr<FileSwitch> switch_;
    QStringList files_; // links files, breadth-first from the data root
    qsizetype next_ = 0;
    bool passwordStaged_ = false;
    QByteArray mask_;           // old key stream XOR new key stream
    QByteArray passwordRecord_; // the new password file
    QStringList notes_;
    int sets_ = 0;
};

// The whole re-encryption in one call (see StoreReencryption). `notes` receives its notes.
Status reencryptTree(const QString& baseDir, const QString& journalPath, ModCrypt& crypt,
                     const QString& oldPassword, const QString& newPassword,
                     QStringList* notes = nullptr);

} // namespace vqx
