/*
 * Builds the texts for changing and resetting the window password, steps through a change entered
 * three times, and resets a forgotten password while keeping the old files. PasswordChange moves
 * through mode_ 0 (check the current password), 1 (take the new one) and 2 (compare the repeat).
 * The caller applies newPassword() after Ready. resetWindowPassword stages a new password file in
 * a fresh dated folder, moves the data root and old password file into that folder, and renames
 * the staged file into place last. completePendingReset reads those folders to roll an interrupted
 * reset back or forward.
 */
#include "backup/PasswordChange.h"

#include "app/AppState.h"
#include "app/Module1.h"
#include "app/OleDate.h"
#include "app/PasswordRecord.h"
#include "app/Unlock.h"
#include "backup/Reencrypt.h"
#include "crypto/Ansi.h"
#include "crypto/StrongKey.h"
#include "fs/FileIo.h"

#include <QDir>
#include <QFileInfo>

namespace vqx {

namespace {
const QString e; // an empty line

// A reset cut short says where the old files are; whatever was moved stays there.
QString movedNote(const QString& error, const QString& kept) {
    return error + QStringLiteral("\r\nYour Old Files Are In: ") + QDir::toNativeSeparators(kept);
}
} // namespace

QString noPasswordFileMessage() {
    return msgLines({e, e, e, QStringLiteral("There Is No Current Password File "),
                     QStringLiteral("(no.in/chng-pss)")});
}

QString enterNewPasswordMessage() {
    return msgLines({e, e, e, QStringLiteral("Now Enter Your New Password")});
}

QString enterNewPasswordAgainMessage() {
    return msgLines({e, e, e, QStringLiteral("Now Enter Your New Password Again")});
}

QString newPasswordsDifferMessage() {
    return msgLines({e, e, e, QStringLiteral("The Two New Passwords Differ."),
                     QStringLiteral("Your Password Was Not Changed.")});
}

QString newPasswordRefusedMessage() {
    return msgLines({e, e, e, QStringLiteral("Your New Password Can Not Be Empty"),
                     QStringLiteral("Or Longer Than 503 Characters.")});
}

// count is the unlock's running tally of wrong entries, shown after it was raised.
QString currentPasswordWrongMessage(qint16 count) {
    return msgLines({e, e, e, QStringLiteral("Your Current Password Must Be Correctly "),
                     QStringLiteral("Entered Before You Can Change Passwords."),
                     QStringLiteral("Bad Pass Count = ") + QString::number(count)});
}

QString unableToCreatePasswordMessage() {
    return msgLines({e, e, e, QStringLiteral("Unable To Create New Password "),
                     QStringLiteral("(ChWinPss-Cmd4)")});
}

QString newPasswordInEffectMessage() {
    return msgLines({e, e, e, QStringLiteral("Your New Password Is Now In Effect")});
}

QString backupQuestionMessage() {
    return msgLines({e, e, e, QStringLiteral("You Have Back-Up Files Encrypted With "),
                     QStringLiteral("The Old Password.  Do You Want To Apply "),
                     QStringLiteral("The New Password To Them?"),
                     QStringLiteral("(Yes Is Highly Recommended)")});
}

QString backupAppliedMessage(bool applied) {
    return msgLines({e, e, e,
                     applied ? QStringLiteral("Your New Password Has Been Applied ")
                             : QStringLiteral("Your New Password Could Not Be Applied "),
                     QStringLiteral("To Your Back-Up Files.")});
}

QString damagedRecordsMessage(const QStringList& notes) {
    constexpr int kShown = 5;
    QString text =
        msgLines({e, e, QStringLiteral("Some Records Were Damaged Before The Change;"),
                  QStringLiteral("They Were Re-Encrypted As Stored And Read As Before:"), e});
    // At most kShown notes are listed; with 7 notes, 5 appear followed by "(and 2 more)".
    for (int k = 0; k < notes.size() && k < kShown; ++k)
        text += QStringLiteral("\r\n") + notes[k];
    if (notes.size() > kShown)
        text += QStringLiteral("\r\n(and %1 more)").arg(notes.size() - kShown);
    return text;
}

QString deletePasswordWarning() {
    return msgLines({QStringLiteral("DELETE WARNING:"),
                     QStringLiteral("If You Proceed, Your Password For This Window"),
                     QStringLiteral("Will Be Reset To The Default Password:  Wicket"),
                     QStringLiteral("All URL Addresses, Username Id's, And Passwords"),
                     QStringLiteral("You Have Added To The -Vellumark- Window,"),
                     QStringLiteral("And Any Back-Up Files, Will Be Unreadable."),
                     QStringLiteral("(you can delete them, later)"),
                     QStringLiteral("This Window Will Close (more, below)."),
                     QStringLiteral("The Date And Time Of The Delete Will Be"),
                     QStringLiteral("Recorded, And Will Appear As The ToolTip On"),
                     QStringLiteral("The Delete Button, When You Reopen Vellumark."),
                     QStringLiteral("Do You Want To Delete Your Password, Now?")});
}

QString passwordResetMessage(const QString& keptIn) {
    return msgLines({e, e, e, QStringLiteral("Your Password Was Reset To:  Wicket"), e,
                     QStringLiteral("Your Old Password File And Links Files Were Moved To:"),
                     QDir::toNativeSeparators(keptIn),
                     QStringLiteral("(they open again with the old password)")});
}

void PasswordChange::clear() {
    // The new password is overwritten before the string is emptied; mode 0 makes the next press
    // ask for the current password again.
    wipe(first_);
    first_.clear();
    mode_ = 0;
}

ChangePress PasswordChange::press(const QString& typed) {
    // Both later modes take the typed text, after TrimBlanks, as an entry of the new password.
    if (mode_ == 0)
        return checkCurrent(typed);
    // A copy of its own: it is wiped here, and the typed text (the box's) is the caller's.
    QString candidate = secretCopy(TrimBlanks(typed));
    if (mode_ == 1) {
        // Taken as it will be stored: the file format keeps Windows-1252 text only.
        if (!isAnsiStorable(candidate)) {
            wipe(candidate);
            state_.messages.ShowMsgWind(MsgStyle::Okay, passwordNotStorableMessage(), 0);
            return ChangePress::Refused;
        }
        // Any non-empty reason refuses the password; mode stays 1, so the next press is another
        // try.
        if (!windowPasswordRefusal(candidate).isEmpty()) {
            wipe(candidate);
            state_.messages.ShowMsgWind(MsgStyle::Okay, newPasswordRefusedMessage(), 0);
            return ChangePress::Refused;
        }
        first_ = secretCopy(candidate); // kept for the second entry; candidate is wiped
        wipe(candidate);
        mode_ = 2;
        state_.messages.ShowMsgWind(MsgStyle::Okay, enterNewPasswordAgainMessage(), 0);
        return ChangePress::EnterAgain;
    }
    // Any mode other than 0 or 1 arrives here as the repeated entry.
    const bool same = candidate == first_;
    wipe(candidate);
    if (!same) {
        // On a mismatch the first entry is wiped and mode returns to 0, so the whole change,
        // current password included, is asked for again.
        clear();
        state_.messages.ShowMsgWind(MsgStyle::Okay, newPasswordsDifferMessage(), 0);
        return ChangePress::Differ;
    }
    // first_ stays for newPassword(); only clear() or the destructor wipes it.
    mode_ = 0;
    return ChangePress::Ready;
}

ChangePress PasswordChange::checkCurrent(const QString& typed) {
    const QString& file = state_.paths.passwordFile;
    // A non-zero FileMissing result counts as no password file; the change cannot start without
    // one.
    if (FileMissing(file) != 0) {
        state_.messages.ShowMsgWind(MsgStyle::Okay, noPasswordFileMessage(), 0);
        return ChangePress::NoPasswordFile;
    }
    const auto read = PasswordRecord::readFile(file);
    // A failed read and a read that found no record lead to different answers: Failed versus
    // NoPasswordFile.
    if (!read) {
        qWarning("Cannot read the password file: %s", qPrintable(read.error()));
        state_.messages.ShowMsgWind(MsgStyle::Okay, unableToCreatePasswordMessage(), 0);
        return ChangePress::Failed;
    }
    if (!read->has_value()) {
        state_.messages.ShowMsgWind(MsgStyle::Okay, noPasswordFileMessage(), 0);
        return ChangePress::NoPasswordFile;
    }
    QString candidate = secretCopy(TrimBlanks(typed)); // wiped below; the box's text stays
    // Held to the end of the method, so opensWith and DecryptStr run inside one session on
    // state_.crypt.
    CryptSession session(state_.crypt);
    if (!(**read).opensWith(state_.crypt, candidate)) {
        wipe(candidate);
        // Shares the unlock's counter; past kMaxBadPasswords the answer becomes TooManyWrong, and
        // mode stays 0 either way.
        ++unlock_.BadPassCount;
        state_.messages.ShowMsgWind(MsgStyle::Okay,
                                    currentPasswordWrongMessage(unlock_.BadPassCount), 0);
        return unlock_.BadPassCount > kMaxBadPasswords ? ChangePress::TooManyWrong
                                                       : ChangePress::Wrong;
    }
    // The right current password becomes the window password, and the check value is decrypted
    // with it, matching the state an unlock leaves before the new password is asked for.
    state_.windowPassword = secretCopy(candidate); // candidate is wiped next
    state_.checkValue = state_.crypt.DecryptStr((**read).valueCipher, candidate);
    wipe(candidate);
    mode_ = 1;
    state_.messages.ShowMsgWind(MsgStyle::Okay, enterNewPasswordMessage(), 0);
    return ChangePress::EnterNew;
}

ChangePress PasswordChange::strongCurrent(KeyOpen& opened, const QString& typed) {
    switch (opened.fault) {
    case KeyFault::None:
        // The opened store key is moved into the cipher service; the check value, which comes from
        // a password file, is cleared.
        state_.crypt.setStrongStore(std::move(opened.storeKey), opened.info);
        state_.windowPassword = secretCopy(TrimBlanks(typed));
        state_.checkValue = QString();
        mode_ = 1;
        state_.messages.ShowMsgWind(MsgStyle::Okay, enterNewPasswordMessage(), 0);
        return ChangePress::EnterNew;
    case KeyFault::WrongPassword:
        ++unlock_.BadPassCount;
        state_.messages.ShowMsgWind(MsgStyle::Okay,
                                    currentPasswordWrongMessage(unlock_.BadPassCount), 0);
        return unlock_.BadPassCount > kMaxBadPasswords ? ChangePress::TooManyWrong
                                                       : ChangePress::Wrong;
    // These faults fall through to one report below and leave BadPassCount as it was.
    case KeyFault::Damaged:
    case KeyFault::Unsupported:
    case KeyFault::NoResources:
        break;
    }
    qWarning("The key file cannot be opened: %s", qPrintable(opened.error));
    state_.messages.ShowMsgWind(MsgStyle::Okay, keyFileMessage(opened), 0);
    return ChangePress::Failed;
}

namespace {

// The new password file of a reset is written into the dated folder before anything is moved,
// and renamed into place last: while it is there, the reset is unfinished.
QString resetStagedFile(const QString& kept) {
    return stagedPath(joinPath(kept, kPasswordFileName));
}

// Removes the new password file of a reset (and what its write left) and the dated folder when
// nothing else is in it.
void dropResetStaging(const QString& kept) {
    const QString staged = resetStagedFile(kept);
    // The staged name of the staged file is what an interrupted write of it can leave. rmdir
    // fails, keeping the folder, while moved old files remain in it.
    QFile::remove(stagedPath(staged));
    QFile::remove(staged);
    QDir().rmdir(kept);
}

// The renames of a reset reach the disk: the dated folder, the application-data directory and
// the directory that holds the data root.
Status syncReset(const AppPaths& paths, const QString& kept) {
    // The first directory that fails to sync stops the loop, and its failure is returned.
    for (const QString& dir : {kept, paths.appDataDir, QFileInfo(paths.dataRoot).absolutePath()})
        if (const Status s = syncDirectory(dir); !s)
            return s;
    return {};
}

} // namespace

Result<QString> resetWindowPassword(AppState& state, const QDateTime& now) {
    const AppPaths& paths = state.paths;
    // A folder of its own, never one that exists already.
    const QString stem =
        joinPath(paths.appDataDir, QStringLiteral("Password Reset ") +
                                       now.toString(QStringLiteral("yyyy-MM-dd hh.mm.ss")));
    QString kept = stem;
    // Example: when the stem folder exists, " (2)", then " (3)" and so on is appended until a name
    // is free.
    for (int n = 2; present(kept); ++n)
        kept = stem + QStringLiteral(" (%1)").arg(n);
    if (const Status made = makeOwnerDir(kept); !made)
        return Result<QString>::failure(made.error());

    // The new password file is written first, so that a full disk fails the reset before
    // anything of the store has moved.
    const QString staged = resetStagedFile(kept);
    {
        // The record for the default password is made and written inside the session, which ends
        // before any rename.
        CryptSession session(state.crypt);
        const PasswordRecord record =
            PasswordRecord::make(state.crypt, state.defaultPassword, kDefaultCheckValue);
        // On a failed write the staged file and the empty folder go, leaving the store exactly as
        // it was.
        if (const Status written = record.writeFile(staged); !written) {
            dropResetStaging(kept);
            return Result<QString>::failure(written.error());
        }
    }
    // The data root goes first, then the password file, then the new password file into its
    // place. A kill in between is settled by completePendingReset at the next start: the data
    // root alone moved is put back; both moved, the new password file goes into place.
    for (const auto& [from, name] : {std::pair{paths.dataRoot, kDataRootName},
                                     std::pair{paths.passwordFile, kPasswordFileName}}) {
        // A part that is already absent is skipped, so a store lacking its data root or password
        // file still resets.
        if (!present(from))
            continue;
        if (!QDir().rename(from, joinPath(kept, name))) {
            const QString error = QStringLiteral("cannot move %1 to %2").arg(from, kept);
            // The rollback finds the staged file whole and the old password file still present, so
            // a data root already moved is renamed back and the folder is dropped. The folder is
            // named only when that rollback fails.
            if (const Status back = completePendingReset(paths); !back)
                return Result<QString>::failure(
                    movedNote(error + QStringLiteral("; ") + back.error(), kept));
            return Result<QString>::failure(error);
        }
    }
    // From here the old files stay in the dated folder whatever fails, so every later error names
    // it.
    if (!QDir().rename(staged, paths.passwordFile))
        return Result<QString>::failure(movedNote(
            QStringLiteral("cannot move %1 to %2").arg(staged, paths.passwordFile), kept));
    state.settings.PassDeleteTime = toOleDate(now);
    if (const Status made = makeOwnerDir(paths.dataRoot); !made)
        return Result<QString>::failure(movedNote(made.error(), kept));
    if (const Status synced = syncReset(paths, kept); !synced)
        return Result<QString>::failure(movedNote(synced.error(), kept));
    return kept;
}

bool resetPending(const AppPaths& paths) {
    const QStringList names =
        QDir(paths.appDataDir)
            .entryList({QStringLiteral("Password Reset *")}, QDir::Dirs | QDir::NoDotAndDotDot);
    // A folder holding the staged file, or the leftover of its write, marks a reset cut short.
    for (const QString& name : names) {
        const QString staged = resetStagedFile(joinPath(paths.appDataDir, name));
        if (present(staged) || present(stagedPath(staged)))
            return true;
    }
    return false;
}

Status completePendingReset(const AppPaths& paths, QString* done) {
    const QStringList names =
        QDir(paths.appDataDir)
            .entryList({QStringLiteral("Password Reset *")}, QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        const QString kept = joinPath(paths.appDataDir, name);
        const QString staged = resetStagedFile(kept);
        const QFileInfo stagedInfo(staged);
        // A symbolic link at the staged name counts as no staged file.
        if (!stagedInfo.isFile() || stagedInfo.isSymLink()) {
            // Killed before the new password file was whole: nothing of the store moved.
            const QStringList left =
                QDir(kept).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
            // The folder goes only when it is empty or holds just the write leftover; the folder
            // of a finished reset, holding old files, stays.
            if (left.isEmpty() || left == QStringList{QFileInfo(stagedPath(staged)).fileName()})
                dropResetStaging(kept);
            continue;
        }
        const QString keptRoot = joinPath(kept, kDataRootName);
        // Both parts gone from their places means the move loop finished, so the reset is rolled
        // forward.
        if (!present(paths.passwordFile) && !present(paths.dataRoot)) {
            // Both old parts are in the dated folder: the reset is finished.
            if (!QDir().rename(staged, paths.passwordFile))
                return Status::failure(
                    QStringLiteral("cannot move %1 to %2").arg(staged, paths.passwordFile));
            // The staged file is already renamed away here, so this branch leaves the dated folder
            // with the old files.
            if (const Status made = makeOwnerDir(paths.dataRoot); !made)
                return made;
            if (const Status synced = syncReset(paths, kept); !synced)
                return synced;
            if (done)
                *done = QStringLiteral("finished an interrupted reset of the window password; "
                                       "the old files are in %1")
                            .arg(QDir::toNativeSeparators(kept));
            continue;
        }
        // The old password file is still in place: the reset is undone.
        if (!present(paths.dataRoot) && present(keptRoot)) {
            if (!QDir().rename(keptRoot, paths.dataRoot))
                return Status::failure(
                    QStringLiteral("cannot move %1 back to %2").arg(keptRoot, paths.dataRoot));
            if (const Status synced = syncReset(paths, kept); !synced)
                return synced;
            if (done)
                *done = QStringLiteral("undid an interrupted reset of the window password; the "
                                       "old files are back in place");
        }
        // With the old files back, the folder holds only staging and is dropped; anything else
        // left keeps it.
        dropResetStaging(kept);
    }
    return {};
}

} // namespace vqx
