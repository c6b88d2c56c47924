/*
 * Builds the message texts for changing and resetting the window password, and runs the three
 * presses of a change through mode_. In mode 0, checkCurrent or strongCurrent checks the current
 * password. In mode 1 the new password is checked and kept in first_, and in mode 2 the repeat is
 * compared with it. Wrong current passwords add to the Unlock's BadPassCount, so they share one
 * limit with unlocking. Each trimmed copy of typed text is wiped once used, and first_ stays until
 * clear() runs, either from the caller after newPassword() is applied or from the destructor.
 */
#include "app/PasswordChange.h"

#include "app/AppState.h"
#include "app/Unlock.h"
#include "backup/PasswordReset.h"
#include "backup/Reencrypt.h"
#include "base/Module1.h"
#include "base/PasswordRecord.h"
#include "crypto/Ansi.h"
#include "crypto/StrongKey.h"

#include <QDir>

#include <algorithm>

namespace vqx {

namespace {
// Messages open with several of these to push their text down from the top of the box.
const QString e; // an empty line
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

QString currentPasswordWrongMessage(qint16 count) {
    return msgLines({e, e, e, QStringLiteral("Your Current Password Must Be Correctly "),
                     QStringLiteral("Entered Before You Can Change Passwords."),
                     QStringLiteral("Bad Pass Count = ") + QString::number(count)});
}

QString typeCurrentPasswordMessage() {
    return msgLines({e, e, e, QStringLiteral("Type Your Current Password In The Box,"),
                     QStringLiteral("Then Click \"Change Password\"."),
                     QStringLiteral("(Nothing Was Counted As A Wrong Entry.)")});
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
    // With 8 notes, the first 5 are listed, then "(and 3 more)".
    constexpr int kShown = 5;
    QString text =
        msgLines({e, e, QStringLiteral("Some Records Were Damaged Before The Change;"),
                  QStringLiteral("They Were Re-Encrypted As Stored And Read As Before:"), e});
    // Each note goes on its own CRLF-separated line after the heading lines.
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

QString passwordResetMessage(const QString& keptIn, bool strong) {
    QString text =
        msgLines({e, e, e, QStringLiteral("Your Password Was Reset To:  Wicket"), e,
                  QStringLiteral("Your Old Password File And Links Files Were Moved To:"),
                  QDir::toNativeSeparators(keptIn),
                  QStringLiteral("(they open again with the old password)")});
    // Appended only for a store kept in the strong form.
    if (strong)
        text += QStringLiteral("\r\n\r\nYour Store Stays In The Strong Format.");
    return text;
}

// first_ is wiped before it is emptied. Returning to mode 0 means the next press asks for the
// current password again.
void PasswordChange::clear() {
    wipe(first_);
    first_.clear();
    mode_ = 0;
}

// Only spaces count as blank, and an empty box counts as nothing typed. In modes 1 and 2 a blank
// box is not treated this way and goes through the normal checks.
bool PasswordChange::nothingTyped(const QString& typed) const {
    return mode_ == 0 &&
           std::all_of(typed.begin(), typed.end(), [](QChar c) { return c == QLatin1Char(' '); });
}

// Dispatches on mode_: 0 checks the current password, 1 takes the new one, 2 compares the repeat.
ChangePress PasswordChange::press(const QString& typed) {
    if (nothingTyped(typed)) {
        state_.messages.ShowMsgWind(MsgStyle::Okay, typeCurrentPasswordMessage(), 0);
        return ChangePress::Refused;
    }
    if (mode_ == 0)
        return checkCurrent(typed);
    // A copy of its own: it is wiped here, and the typed text (the box's) is the caller's.
    QString candidate = secretCopy(TrimBlanks(typed));
    // Both refusals leave mode_ at 1, so the next press tries another new password, and neither is
    // counted as a wrong entry.
    if (mode_ == 1) {
        // Taken as it will be stored: the file format keeps Windows-1252 text only.
        if (!isAnsiStorable(candidate)) {
            wipe(candidate);
            state_.messages.ShowMsgWind(MsgStyle::Okay, passwordNotStorableMessage(), 0);
            return ChangePress::Refused;
        }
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
    // The repeat is compared, then wiped, before any branch.
    const bool same = candidate == first_;
    wipe(candidate);
    if (!same) {
        // A mismatch drops first_ and returns to mode 0, so the whole change, current password
        // included, starts over.
        clear();
        state_.messages.ShowMsgWind(MsgStyle::Okay, newPasswordsDifferMessage(), 0);
        return ChangePress::Differ;
    }
    // first_ is kept on purpose: the caller reads it through newPassword() and must call clear()
    // after applying it.
    mode_ = 0;
    return ChangePress::Ready;
}

// A missing file, or one that reads but holds no record, gives NoPasswordFile; a read error is
// logged and gives Failed. Neither counts a wrong entry.
ChangePress PasswordChange::checkCurrent(const QString& typed) {
    const QString& file = state_.paths.passwordFile;
    if (FileMissing(file) != 0) {
        state_.messages.ShowMsgWind(MsgStyle::Okay, noPasswordFileMessage(), 0);
        return ChangePress::NoPasswordFile;
    }
    const auto read = PasswordRecord::readFile(file);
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
    // The session stays alive across both opensWith and DecryptStr, the two uses of state_.crypt
    // below.
    CryptSession session(state_.crypt);
    if (!(**read).opensWith(state_.crypt, candidate)) {
        wipe(candidate);
        // mode_ stays 0. Once the shared count passes kMaxBadPasswords, the caller gets
        // TooManyWrong instead of Wrong.
        ++unlock_.BadPassCount;
        state_.messages.ShowMsgWind(MsgStyle::Okay,
                                    currentPasswordWrongMessage(unlock_.BadPassCount), 0);
        return unlock_.BadPassCount > kMaxBadPasswords ? ChangePress::TooManyWrong
                                                       : ChangePress::Wrong;
    }
    // The window password and the check value in force both come from the verified current
    // password; both steps must come before the wipe.
    state_.windowPassword = secretCopy(candidate); // candidate is wiped next
    state_.checkValue = state_.crypt.DecryptStr((**read).valueCipher, candidate);
    wipe(candidate);
    mode_ = 1;
    state_.messages.ShowMsgWind(MsgStyle::Okay, enterNewPasswordMessage(), 0);
    return ChangePress::EnterNew;
}

// Stands in for checkCurrent when the store is in the strong form. A wrong password is counted as
// in checkCurrent, while any other KeyFault gives Failed without counting, and mode_ is unchanged
// in both cases.
ChangePress PasswordChange::strongCurrent(KeyOpen& opened, const QString& typed) {
    switch (unlock_.takeStrongKey(opened, typed)) {
    case KeyFault::None:
        mode_ = 1;
        state_.messages.ShowMsgWind(MsgStyle::Okay, enterNewPasswordMessage(), 0);
        return ChangePress::EnterNew;
    case KeyFault::WrongPassword:
        ++unlock_.BadPassCount;
        state_.messages.ShowMsgWind(MsgStyle::Okay,
                                    currentPasswordWrongMessage(unlock_.BadPassCount), 0);
        return unlock_.BadPassCount > kMaxBadPasswords ? ChangePress::TooManyWrong
                                                       : ChangePress::Wrong;
    default:
        return ChangePress::Failed;
    }
}

// newKeyCost is passed as a pointer only when it holds a value, otherwise null;
// resetStorePassword's result is returned unchanged.
Result<QString> resetWindowPassword(AppState& state, const QDateTime& now) {
    return resetStorePassword(state.paths, state.crypt, state.defaultPassword, state.settings, now,
                              state.newKeyCost ? &*state.newKeyCost : nullptr);
}

} // namespace vqx
