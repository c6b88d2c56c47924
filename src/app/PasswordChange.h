#pragma once

#include "fs/Result.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace vqx {

struct AppState;
class Unlock;
struct KeyOpen;

// The texts of changing and resetting the window password.
QString noPasswordFileMessage();
QString enterNewPasswordMessage();
QString enterNewPasswordAgainMessage();
QString newPasswordsDifferMessage();
QString newPasswordRefusedMessage(); // empty or longer than the password file holds
QString currentPasswordWrongMessage(qint16 count);
// The first press with nothing in the box: what to type (no wrong entry is counted).
QString typeCurrentPasswordMessage();
QString unableToCreatePasswordMessage();
QString newPasswordInEffectMessage();
QString backupQuestionMessage();
QString backupAppliedMessage(bool applied);
// Damaged records met by the re-encryption (kept readable as they were); at most a few named.
QString damagedRecordsMessage(const QStringList& notes);
QString deletePasswordWarning();
// `strong`: the store stays in the strong form (a new key file under the default password).
QString passwordResetMessage(const QString& keptIn, bool strong = false);

// What a press of "Change Password" led to.
enum class ChangePress {
    NoPasswordFile, // said so; nothing changes
    EnterNew,       // the current password was right: now the new one
    EnterAgain,     // the new one was taken: now the same again
    Ready,          // typed twice alike: newPassword() may be applied
    Differ,         // the two differed: back to the start
    Refused,        // nothing typed for the current one, or the new one cannot be a window
                    // password (said why): type another; nothing counted
    Wrong,          // the current one was wrong: counted with the unlock's wrong entries
    TooManyWrong,   // the fifth wrong entry: the program ends
    Failed          // the password file could not be read (reported)
};

// The presses of "Change Password": the current password (which becomes the window password
// and gives the check value in force), then the new one, then the new one again. The new
// password is kept only until it is applied or the change is given up, and wiped then.
class PasswordChange {
public:
    PasswordChange(AppState& state, Unlock& unlock) : state_(state), unlock_(unlock) {}
    ~PasswordChange() { clear(); }
    PasswordChange(const PasswordChange&) = delete;
    PasswordChange& operator=(const PasswordChange&) = delete;

    // 0: the current password is asked for; 1: the new one; 2: the new one again.
    qint16 mode() const { return mode_; }
    ChangePress press(const QString& typed);
    // True when the press asks for the current password and the box holds nothing but blanks:
    // press() then says what to type and counts nothing (nothing is derived or compared).
    bool nothingTyped(const QString& typed) const;
    // A strong store's current password: its key file opened with `typed` (off the window's
    // thread; see openStrongKey). On success the store key goes to the cipher service, as at
    // an unlock, and the new password is asked for; a wrong password counts as in press(), a
    // damaged key file is named and not counted.
    ChangePress strongCurrent(KeyOpen& opened, const QString& typed);
    const QString& newPassword() const { return first_; }
    // Back to mode 0, the new password wiped.
    void clear();

private:
    ChangePress checkCurrent(const QString& typed);

    AppState& state_;
    Unlock& unlock_;
    qint16 mode_ = 0;
    QString first_;
};

// Resets the window password (see resetStorePassword) of the program's store.
Result<QString> resetWindowPassword(AppState& state, const QDateTime& now);

} // namespace vqx
