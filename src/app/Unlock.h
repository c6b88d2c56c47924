#pragma once

#include <QString>

namespace vqx {

struct KeyOpen;
enum class KeyFault;

struct PasswordRecord;

struct AppState;

// The fifth wrong entry of a run ends the program.
constexpr qint16 kMaxBadPasswords = 4;

// "Bad Password; Unable To Open Files." with the count, as the message window shows it.
QString badPasswordMessage(qint16 count);

// Said when a password outside Windows-1252 is to be set: the file format stores that code
// page, so such a password would be stored with "?" and could never be typed again.
QString passwordNotStorableMessage();
// A missing password file and an empty text: the text would become an empty key.
QString emptyPasswordMessage();
// Said when the password file holds no record but the store holds sets: only the password the
// sets were saved under is taken (and then written to a new password file).
QString earlierPasswordMessage(qint16 count);
// Said when that password was found and written.
QString passwordFileRewrittenMessage();

enum class UnlockOutcome {
    Unlocked,      // the window password and the check value are in force
    WrongPassword, // counted; the window stays locked
    TooManyWrong,  // the count passed 4: the main window closes and the program ends
    Refused,       // the typed text cannot become the password (said why); not counted
    Failed         // the password file could not be read or written (reported)
};

// Checks the typed window password against the password file. When the file holds no record,
// the typed text becomes the new password in a store without sets; in a store with sets only
// a password that decrypts them plausibly is taken (see StoredSets.h), and anything else
// counts as a wrong password and changes nothing. Messages go through state.messages.
class Unlock {
public:
    explicit Unlock(AppState& state) : state_(state) {}

    UnlockOutcome tryPassword(const QString& typed);

    // A store in the strong form (its data root holds the key file): the window password opens
    // the key file instead of the password file. The derivation takes about half a second, so
    // the window runs openStrongKey on a worker thread and hands its result to finishStrong.
    bool strongStore() const;
    // Gives the store key to the cipher service on success; a wrong password is counted, a
    // key file that cannot be read or is damaged is named and not counted.
    UnlockOutcome finishStrong(KeyOpen& opened, const QString& candidate);
    // A key file opened with `typed`: when it opened, the store key goes to the cipher service
    // and `typed` becomes the window password; a damaged or unusable key file is named. A wrong
    // password is left to the caller, which counts it. Returns the fault.
    KeyFault takeStrongKey(KeyOpen& opened, const QString& typed);

    // Wrong entries of this run, unlock and change-password entries together.
    qint16 BadPassCount = 0;

private:
    // Writes a new password file for `candidate`, with `check` as its check value when given.
    UnlockOutcome newPassword(const QString& candidate, const QString& check = QString());
    UnlockOutcome earlierPassword(const QString& candidate);
    UnlockOutcome countWrong(bool earlierSets); // counts it and says so
    // A full record that `candidate` does not open: true when the record is damaged and the
    // candidate is the store's password (the caller holds the cipher context).
    // `check` gets the check value the candidate opens.
    bool damagedFor(const PasswordRecord& record, const QString& candidate, QString& check);

    AppState& state_;
};

// Reads the key file and opens it with the typed text (blanks trimmed as for the password
// file). Touches nothing shared: safe on any thread. A file that cannot be read comes back as
// Unsupported with the reason.
KeyOpen openStrongKey(const QString& keyFile, const QString& typed);
// The message for a key file that is damaged or cannot be used.
QString keyFileMessage(const KeyOpen& opened);

// True when the password file's first field decrypts, under the default password, to the
// default password itself.
bool defaultPasswordInForce(AppState& state);

// What the main window's first activation shows or does.
enum class FirstActivation {
    DefaultHint, // the default-password hint picture
    OtherImage,  // the plain picture
    AutoUnlock   // the remembered password goes into the box and the unlock runs
};
// Start state 1 becomes 2 (hint); otherwise decided by the option to skip the password and by
// whether the default password is still in force.
FirstActivation firstActivationChoice(AppState& state);

} // namespace vqx
