#pragma once

#include "fs/FileIo.h"
#include "fs/Result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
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

// What the program holds outside the store's files (the copy buffer's password fields, a
// folder copy waiting in staging) brought from one window password to another, without
// deciphering anything: RC4 cipher text XOR the old key stream XOR the new one is the new
// cipher text. Refuses an empty new password (valid() is false).
class KeyChange {
public:
    KeyChange(ModCrypt& crypt, const QString& oldPassword, const QString& newPassword);
    ~KeyChange();
    KeyChange(const KeyChange&) = delete;
    KeyChange& operator=(const KeyChange&) = delete;

    bool valid() const { return !mask_.isEmpty(); }
    // One value's cipher text (as stored, without its length prefix) under the new password.
    QString cipherText(const QString& cipher) const;
    // Every record of a links file's bytes; a field whose length prefix is damaged is done over
    // its whole width (it reads as before), and `damaged` hears of it. Bytes after the last
    // whole record stay.
    void records(QByteArray& data,
                 const std::function<void(qsizetype record, int field)>& damaged = {}) const;
    // Links files rewritten under the new password, all or nothing through a FileSwitch on
    // `journalPath` (a kill is completed by the next settle).
    Status files(const QStringList& linksFiles, const QString& journalPath) const;

    // The same with a given mask (the whole-store re-encryption shares it).
    static void applyMask(QByteArray& data, const QByteArray& mask,
                          const std::function<void(qsizetype record, int field)>& damaged);

private:
    QByteArray mask_; // old key stream XOR new key stream
};

// The whole re-encryption in one call (see StoreReencryption). `notes` receives its notes.
Status reencryptTree(const QString& baseDir, const QString& journalPath, ModCrypt& crypt,
                     const QString& oldPassword, const QString& newPassword,
                     QStringList* notes = nullptr);

} // namespace vqx
