/*
 * Re-encrypts a store from one window password to another without deciphering any value: XOR-ing
 * stored cipher text with a mask (the old key stream XOR the new one) gives the cipher text under
 * the new password. StoreReencryption builds that mask and a new password record in start(), lists
 * the non-empty links files and declares them, then the password file, to a FileSwitch. Each
 * step() stages one rewritten file, and commit() hands the renames to the switch. The calls must
 * come in the order start, step until finished, then commit. KeyChange applies the same mask to
 * data held outside the store's files, and reencryptTree runs the whole sequence in one call.
 */
#include "backup/Reencrypt.h"

#include "base/Module1.h"
#include "base/PasswordRecord.h"
#include "crypto/Ansi.h"
#include "crypto/ModCrypt.h"
#include "fs/FolderTree.h"
#include "fs/Paths.h"
#include "fs/SetSwap.h"
#include "store/FolderList.h"
#include "store/LinksRecord.h"

#include <QFile>

#include <sys/stat.h>

namespace vqx {

namespace {

// The longest value a field holds: every field starts its own key stream, so one stretch of
// key stream per password covers them all.
constexpr int kLongestValue = 2048 - 9;

const char* const kFieldNames[] = {"title", "URL", "username", "password"};

// Old key stream XOR new key stream over the longest value; empty when the new password is
// empty (nothing is encrypted under an empty key). The caller holds the cipher context.
QByteArray keyStreamMask(ModCrypt& crypt, const QString& oldPassword, const QString& newPassword) {
    // Each stream is the cipher run over zero bytes, and since x XOR 0 is x, the output is the key
    // stream itself.
    QByteArray oldStream(kLongestValue, '\0');
    QByteArray newStream(kLongestValue, '\0');
    QByteArray mask;
    // If either call fails, the mask stays empty; applyMask and cipherText stop at mask.size(), so
    // an empty mask changes no byte.
    if (crypt.cryptBytes(oldStream, oldPassword) && crypt.encryptBytes(newStream, newPassword)) {
        mask = QByteArray(kLongestValue, '\0');
        for (int i = 0; i < kLongestValue; ++i)
            mask[i] = char(oldStream[i] ^ newStream[i]);
    }
    // Both buffers hold a password's key stream, so they are wiped before they are freed.
    wipe(oldStream);
    wipe(newStream);
    return mask;
}

enum class Kind { Missing, File, Link, Other };
// lstat does not follow a symbolic link, so a link reports as Link rather than as its target. Any
// lstat failure counts as Missing, and `size` is only filled when the path was found.
Kind kindOf(const QString& path, qint64* size = nullptr) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return Kind::Missing;
    if (size)
        *size = st.st_size;
    if (S_ISLNK(st.st_mode))
        return Kind::Link;
    return S_ISREG(st.st_mode) ? Kind::File : Kind::Other;
}

} // namespace

// Returns the first reason found, or an empty string when the password is accepted. A password
// exactly kLongest characters long passes, and one character more is refused.
QString windowPasswordRefusal(const QString& password) {
    if (password.isEmpty())
        return QStringLiteral("the window password must not be empty");
    if (!isAnsiStorable(password))
        return QStringLiteral("the window password holds characters that the store's code page "
                              "(Windows-1252) cannot hold; it could never be typed again");
    constexpr int kLongest = PasswordRecord::kFieldWidth - 9;
    if (password.size() > kLongest)
        return QStringLiteral("the window password is longer than %1 characters").arg(kLongest);
    return {};
}

StoreReencryption::StoreReencryption(QString baseDir, QString journalPath)
    : base_(std::move(baseDir)), journal_(std::move(journalPath)),
      switch_(std::make_unique<FileSwitch>(journal_)) {}

StoreReencryption::~StoreReencryption() {
    wipe(mask_);
    wipe(passwordRecord_);
}

Status StoreReencryption::start(ModCrypt& crypt, const QString& oldPassword,
                                const QString& newPassword) {
    // The pending switch and swap are settled before anything is read, so the password file and
    // links files read below are the ones a finished change left in place.
    if (const Status settled = completePendingSwitch(journal_); !settled)
        return Status::failure(
            QStringLiteral("an earlier change cannot be finished: %1").arg(settled.error()));
    // A back-up or restore cut short in the set is finished before it is read.
    if (const Status settled = completePendingSwap(base_); !settled)
        return Status::failure(
            QStringLiteral("an earlier change cannot be finished: %1").arg(settled.error()));
    if (const QString refusal = windowPasswordRefusal(newPassword); !refusal.isEmpty())
        return Status::failure(refusal);

    const QString passwordFile = joinPath(base_, kPasswordFileName);
    if (kindOf(passwordFile) == Kind::Missing)
        return Status::failure(QStringLiteral("there is no password file %1").arg(passwordFile));
    const auto read = PasswordRecord::readFile(passwordFile);
    if (!read)
        return Status::failure(
            QStringLiteral("cannot read %1: %2").arg(passwordFile, read.error()));
    if (!read->has_value())
        return Status::failure(QStringLiteral("%1 holds no password").arg(passwordFile));
    {
        CryptSession session(crypt);
        if (!session.ok())
            return Status::failure(QStringLiteral("the cipher service is not ready"));
        // The old password is checked before any output is built, so a wrong password ends the run
        // with nothing declared or staged.
        if (!(**read).opensWith(crypt, oldPassword))
            return Status::failure(
                QStringLiteral("the old password does not open %1").arg(passwordFile));
        // The plain check value is sealed again under the new password for the new record, and its
        // plain copy is wiped at once.
        QString check = crypt.DecryptStr((**read).valueCipher, oldPassword);
        passwordRecord_ = PasswordRecord::make(crypt, newPassword, check).toBytes();
        wipe(check);
        mask_ = keyStreamMask(crypt, oldPassword, newPassword);
    }

    const QString dataRoot = joinPath(base_, kDataRootName);
    // A missing data root leaves files_ empty, so only the password file is re-encrypted.
    switch (kindOf(dataRoot)) {
    case Kind::Missing:
        break;
    case Kind::Link:
        return Status::failure(
            QStringLiteral("the data root %1 is a symbolic link; the store is never written "
                           "through one")
                .arg(dataRoot));
    case Kind::File:
        return Status::failure(QStringLiteral("%1 is not a directory").arg(dataRoot));
    // A directory lands here, since regular files, links and missing paths are taken by the cases
    // above.
    case Kind::Other: {
        QString error;
        QStringList skipped;
        const QStringList folders = ListFolderTree({dataRoot}, error, &skipped);
        // A folder that cannot be read could hold sets that would stay under the old password.
        if (!error.isEmpty())
            return Status::failure(error);
        for (const QString& s : skipped)
            notes_ << QStringLiteral("left out: %1").arg(s);
        for (const QString& dir : folders) {
            const QString file = linksFilePath(dir);
            qint64 size = 0;
            const Kind kind = kindOf(file, &size);
            // A missing or zero-length links file holds no records, so it is not declared and
            // stays as it is.
            if (kind == Kind::Missing || (kind == Kind::File && size == 0))
                continue;
            // Any links file that is not a regular file refuses the whole run before the journal
            // is written.
            if (kind != Kind::File)
                return Status::failure(QStringLiteral("%1 is not a plain file").arg(file));
            files_ << file;
        }
        break;
    }
    }
    // The password file goes last: the renames follow this order.
    if (const Status declared = switch_->declare(QStringList(files_) << passwordFile); !declared)
        return Status::failure(
            QStringLiteral("cannot record the change: %1").arg(declared.error()));
    return {};
}

Status StoreReencryption::stageLinks(const QString& file) {
    auto bytes = readWholeFile(file);
    if (!bytes)
        return Status::failure(QStringLiteral("cannot read %1: %2").arg(file, bytes.error()));
    QByteArray& data = bytes.value();
    // A file of two whole records plus 5 bytes gives count 2 and rest 5. applyMask only walks
    // `count` records, so those 5 bytes are staged unchanged.
    const qsizetype count = data.size() / LinksRecord::kSize;
    if (const qsizetype rest = data.size() % LinksRecord::kSize; rest != 0)
        notes_ << QStringLiteral("%1: %2 bytes after record %3 are not a whole record; they were "
                                 "kept unchanged")
                      .arg(file)
                      .arg(rest)
                      .arg(count);
    // The callback gets a zero-based record index, which the note shows plus one.
    KeyChange::applyMask(data, mask_, [&](qsizetype record, int field) {
        // With a damaged prefix no one knows where the value ends: the whole field is
        // re-encrypted, so whatever a reader takes from it reads as it did.
        notes_ << QStringLiteral("%1: record %2: the %3's length prefix is damaged; the "
                                 "field was re-encrypted as stored and reads as before")
                      .arg(file)
                      .arg(record + 1)
                      .arg(QLatin1String(kFieldNames[field]));
    });
    // Counts whole records across all files, one per set.
    sets_ += int(count);
    if (const Status staged = switch_->stage(file, data); !staged)
        return Status::failure(QStringLiteral("cannot write %1: %2").arg(file, staged.error()));
    return {};
}

// Each call stages a single file: the links files in order, then the password file. Once
// everything is staged, a call does nothing and returns the default Status. A failure abandons the
// switch, removing what was staged so far.
Status StoreReencryption::step() {
    Status s;
    if (next_ < files_.size()) {
        s = stageLinks(files_[next_]);
        ++next_;
    } else if (!passwordStaged_) {
        const QString passwordFile = joinPath(base_, kPasswordFileName);
        s = switch_->stage(passwordFile, passwordRecord_);
        if (!s)
            s = Status::failure(QStringLiteral("cannot write %1: %2").arg(passwordFile, s.error()));
        passwordStaged_ = true;
    }
    if (!s)
        switch_->abandon();
    return s;
}

Status StoreReencryption::commit() {
    // Renames run only after every links file and the password file are staged.
    if (!finished())
        return Status::failure(QStringLiteral("the new files are not all written"));
    return switch_->commit();
}

KeyChange::KeyChange(ModCrypt& crypt, const QString& oldPassword, const QString& newPassword) {
    // The cipher session is held only while the mask is computed; later uses of the mask need no
    // cipher.
    CryptSession session(crypt);
    mask_ = keyStreamMask(crypt, oldPassword, newPassword);
}

KeyChange::~KeyChange() {
    wipe(mask_);
}

QString KeyChange::cipherText(const QString& cipher) const {
    // Only the first min(bytes, mask) bytes are XOR-ed. With a 3-byte mask, a 5-byte cipher keeps
    // its last 2 bytes as they were.
    QByteArray bytes = toAnsi(cipher);
    for (qsizetype i = 0; i < bytes.size() && i < mask_.size(); ++i)
        bytes[i] = char(bytes[i] ^ mask_[i]);
    return fromAnsi(bytes);
}

// Each whole record has four cipher fields at the offsets in kCipherFields, and a field's value
// starts 9 bytes in. The number of bytes changed comes from the field's prefix, or is width minus
// 9 when the prefix is damaged, and is capped at the mask length.
void KeyChange::applyMask(QByteArray& data, const QByteArray& mask,
                          const std::function<void(qsizetype, int)>& damaged) {
    const qsizetype count = data.size() / LinksRecord::kSize;
    for (qsizetype k = 0; k < count; ++k) {
        char* record = data.data() + k * LinksRecord::kSize;
        for (int f = 0; f < 4; ++f) {
            const CipherFieldSpan field = kCipherFields[f];
            const PrefixedSpan span = ReadPrefixedSpan(record + field.at, field.width);
            const qsizetype length = span.damaged ? field.width - 9 : span.length;
            if (span.damaged && damaged)
                damaged(k, f);
            char* value = record + field.at + 9;
            for (qsizetype i = 0; i < length && i < mask.size(); ++i)
                value[i] = char(value[i] ^ mask[i]);
        }
    }
}

void KeyChange::records(QByteArray& data,
                        const std::function<void(qsizetype, int)>& damaged) const {
    applyMask(data, mask_, damaged);
}

Status KeyChange::files(const QStringList& linksFiles, const QString& journalPath) const {
    // An empty mask means the mask could not be built, so the call refuses rather than staging
    // files it cannot change.
    if (!valid())
        return Status::failure(QStringLiteral("there is no new password to encrypt with"));
    // An empty list returns success without creating a journal.
    if (linksFiles.isEmpty())
        return {};
    FileSwitch sw(journalPath);
    // Every target is declared before the first read, so the journal covers the whole set. Any
    // read or stage failure returns before commit().
    if (const Status declared = sw.declare(linksFiles); !declared)
        return declared;
    for (const QString& file : linksFiles) {
        auto bytes = readWholeFile(file);
        if (!bytes)
            return Status::failure(QStringLiteral("cannot read %1: %2").arg(file, bytes.error()));
        records(bytes.value());
        if (const Status staged = sw.stage(file, *bytes); !staged)
            return Status::failure(QStringLiteral("cannot write %1: %2").arg(file, staged.error()));
    }
    return sw.commit();
}

Status reencryptTree(const QString& baseDir, const QString& journalPath, ModCrypt& crypt,
                     const QString& oldPassword, const QString& newPassword, QStringList* notes) {
    // Steps run only while the last Status succeeded, and commit follows only a clean run. The
    // notes are copied out even when the run fails.
    StoreReencryption run(baseDir, journalPath);
    Status s = run.start(crypt, oldPassword, newPassword);
    while (s && !run.finished())
        s = run.step();
    if (s)
        s = run.commit();
    if (notes)
        *notes = run.notes();
    return s;
}

} // namespace vqx
