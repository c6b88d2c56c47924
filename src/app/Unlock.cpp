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

QString trimBlanks(const QString& text) {
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && text.at(from) == QLatin1Char(' '))
        ++from;
    while (to > from && text.at(to - 1) == QLatin1Char(' '))
        --to;
    return text.mid(from, to - from);
}

UnlockOutcome Unlock::tryPassword(const QString& typed) {
    QString candidate = trimBlanks(typed);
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
    QString first = state_.crypt.DecryptStr(record->checkCipher, candidate);
    QString second = state_.crypt.DecryptStr(record->valueCipher, candidate);
    const bool right = first == candidate;
    wipe(first);
    if (!right) {
        wipe(second);
        wipe(candidate);
        ++BadPassCount;
        state_.messages.ShowMsgWind(1, badPasswordMessage(BadPassCount), 0);
        return BadPassCount > kMaxBadPasswords ? UnlockOutcome::TooManyWrong
                                               : UnlockOutcome::WrongPassword;
    }
    state_.windowPassword = candidate;
    state_.checkValue = second;
    wipe(second);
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
    QString first = state.crypt.DecryptStr((*read)->checkCipher, state.defaultPassword);
    const bool inForce = first == state.defaultPassword;
    wipe(first);
    return inForce;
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
