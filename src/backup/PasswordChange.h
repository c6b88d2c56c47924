#pragma once

#include "fs/Result.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace vqx {

struct AppPaths;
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
QString unableToCreatePasswordMessage();
QString newPasswordInEffectMessage();
QString backupQuestionMessage();
QString backupAppliedMessage(bool applied);
// Damaged records met by the re-encryption (kept readable as they were); at most a few named.
QString damagedRecordsMessage(const QStringList& notes);
QString deletePasswordWarning();
QString passwordResetMessage(const QString& keptIn);

// What a press of "Change Password" led to.
enum class ChangePress {
    NoPasswordFile, // said so; nothing changes
    EnterNew,       // the current password was right: now the new one
    EnterAgain,     // the new one was taken: now the same again
    Ready,          // typed twice alike: newPassword() may be applied
    Differ,         // the two differed: back to the start
    Refused,        // the new one cannot be a window password (said why): type another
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

// Resets the window password of a store whose password is forgotten. The old password file
// and the data root are moved, not deleted, into a new dated folder of the application-data
// directory, so that they can be opened again should the password come back; the password file
// for the default password is written there first and takes the old one's place last, an empty
// data root is made, and the time is recorded in the settings. A failure before the old files
// have moved leaves the store as it was. Returns the folder the old files went to.
Result<QString> resetWindowPassword(AppState& state, const QDateTime& now);

// Brings a reset that a killed process left behind to an end, before the store is read: with
// both the old password file and the data root moved, the new password file goes into place;
// with only the data root moved, it is put back. Nothing to do when no reset was interrupted.
// Describes what it did in `done`.
Status completePendingReset(const AppPaths& paths, QString* done = nullptr);
// True when a reset was cut short (its new password file still waits in a dated folder).
bool resetPending(const AppPaths& paths);

} // namespace vqx
