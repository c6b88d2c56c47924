#include "app/Unlock.h"

#include "app/AppState.h"
#include "app/Module1.h"
#include "app/PasswordRecord.h"
#include "crypto/Ansi.h"

namespace vqx {

namespace {
QString fileError(const QString& what) {
    return msgLines({QString(), QString(), QStringLiteral("An Error Occurred"), what,
                     QStringLiteral("(Unlock-Cmd3).")});
}
} // namespace

QString badPasswordMessage(qint16 count) {
    return msgLines({QString(), QString(), QString(),
                     QStringLiteral("Bad Password; Unable To Open Files."),
                     QStringLiteral("Bad Pass Count = ") + QString::number(count), QString()});
}

UnlockOutcome Unlock::tryPassword(const QString& typed) {
    QString candidate = TrimBlanks(typed);
    // A missing file opens as an empty one: the typed text becomes the password.
    std::optional<PasswordRecord> record;
    if (FileMissing(state_.paths.passwordFile) == 0) {
        auto read = PasswordRecord::readFile(state_.paths.passwordFile);
        if (!read) {
            wipe(candidate);
            state_.messages.ShowMsgWind(1, fileError(QStringLiteral("Reading The Password File")),
                                        0);
            return UnlockOutcome::Failed;
        }
        record = *read;
    }
    if (!record) {
        const UnlockOutcome outcome = newPassword(candidate);
        wipe(candidate);
        return outcome;
    }

    // Cipher errors are reported by the cipher service and the check goes on.
    CryptSession session(state_.crypt);
    if (!record->opensWith(state_.crypt, candidate)) {
        wipe(candidate);
        ++BadPassCount;
        state_.messages.ShowMsgWind(1, badPasswordMessage(BadPassCount), 0);
        return BadPassCount > kMaxBadPasswords ? UnlockOutcome::TooManyWrong
                                               : UnlockOutcome::WrongPassword;
    }
    state_.windowPassword = candidate;
    state_.checkValue = state_.crypt.DecryptStr(record->valueCipher, candidate);
    wipe(candidate);
    BadPassCount = 0;
    return UnlockOutcome::Unlocked;
}

UnlockOutcome Unlock::newPassword(const QString& candidate) {
    CryptSession session(state_.crypt);
    const QString check = state_.passwordFileCreated ? kDefaultCheckValue : QStringLiteral("0");
    const PasswordRecord record = PasswordRecord::make(state_.crypt, candidate, check);
    if (const Status s = record.writeFile(state_.paths.passwordFile); !s) {
        // Without its record the password would be lost at the next start: stay locked.
        qWarning("Cannot write the password file: %s", qPrintable(s.error()));
        state_.messages.ShowMsgWind(1, fileError(QStringLiteral("Writing The Password File")), 0);
        return UnlockOutcome::Failed;
    }
    state_.windowPassword = candidate;
    state_.checkValue = check;
    BadPassCount = 0;
    return UnlockOutcome::Unlocked;
}

bool defaultPasswordInForce(AppState& state) {
    const auto read = PasswordRecord::readFile(state.paths.passwordFile);
    if (!read || !read->has_value())
        return false;
    CryptSession session(state.crypt);
    return (*read)->opensWith(state.crypt, state.defaultPassword);
}

FirstActivation firstActivationChoice(AppState& state) {
    Settings& s = state.settings;
    if (s.StartState == 1) {
        s.StartState = 2;
        return FirstActivation::DefaultHint;
    }
    if (s.NoPasswordPrompt != 1) {
        if (FileMissing(state.paths.passwordFile) == 0 && defaultPasswordInForce(state))
            return FirstActivation::DefaultHint;
        return FirstActivation::OtherImage;
    }
    return FirstActivation::AutoUnlock;
}

} // namespace vqx
