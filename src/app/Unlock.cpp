#include "app/Unlock.h"

#include "app/AppState.h"
#include "app/StoredSets.h"
#include "base/Module1.h"
#include "base/PasswordRecord.h"
#include "crypto/Ansi.h"
#include "crypto/StrongKey.h"
#include "fs/FileIo.h"
#include "store/FolderList.h"

#include <QFileInfo>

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

QString passwordNotStorableMessage() {
    return msgLines({QString(), QString(), QString(),
                     QStringLiteral("This Password Holds Characters That The Password"),
                     QStringLiteral("File Cannot Store (It Keeps Windows-1252 Text):"),
                     QStringLiteral("It Could Never Be Typed Again. Please Use Letters,"),
                     QStringLiteral("Digits And Signs Of Western European Languages."),
                     QStringLiteral("(Unlock-Cmd3).")});
}

QString emptyPasswordMessage() {
    return msgLines({QString(), QString(), QString(),
                     QStringLiteral("An Empty Password Can Not Protect Your Files:"),
                     QStringLiteral("Please Type The Password You Want To Use."),
                     QStringLiteral("(Unlock-Cmd3).")});
}

QString earlierPasswordMessage(qint16 count) {
    return msgLines(
        {QString(), QString(), QString(), QStringLiteral("Bad Password; Unable To Open Files."),
         QStringLiteral("Bad Pass Count = ") + QString::number(count), QString(),
         QStringLiteral("The Password File Is Missing Or Damaged, But"),
         QStringLiteral("Your Sets Were Saved Under An Earlier Password."),
         QStringLiteral("Only That Password Opens Them; It Is Then"),
         QStringLiteral("Written To A New Password File."), QStringLiteral("(Unlock-Cmd3).")});
}

QString passwordFileRewrittenMessage() {
    return msgLines({QString(), QString(), QString(),
                     QStringLiteral("The Password File Was Missing Or Damaged."),
                     QStringLiteral("Your Sets Open With This Password, So It Has"),
                     QStringLiteral("Been Written To A New Password File.")});
}

UnlockOutcome Unlock::tryPassword(const QString& typed) {
    // A copy of its own: it is wiped below, and the typed text (the password box's) stays.
    QString candidate = secretCopy(TrimBlanks(typed));
    // A missing file opens as an empty one: the typed text becomes the password.
    std::optional<PasswordRecord> record;
    if (FileMissing(state_.paths.passwordFile) == 0) {
        auto read = PasswordRecord::readFile(state_.paths.passwordFile);
        if (!read) {
            wipe(candidate);
            state_.messages.ShowMsgWind(MsgStyle::Okay,
                                        fileError(QStringLiteral("Reading The Password File")), 0);
            return UnlockOutcome::Failed;
        }
        record = *read;
    }
    if (!record) {
        // Nothing is ever encrypted under an empty key.
        if (candidate.isEmpty()) {
            state_.messages.ShowMsgWind(MsgStyle::Okay, emptyPasswordMessage(), 0);
            return UnlockOutcome::Refused;
        }
        // The text becomes the password: it must come back the same when typed again.
        if (!isAnsiStorable(candidate)) {
            wipe(candidate);
            state_.messages.ShowMsgWind(MsgStyle::Okay, passwordNotStorableMessage(), 0);
            return UnlockOutcome::Refused;
        }
        // Sets saved under an earlier password would show as garbage under a new one.
        const UnlockOutcome outcome = storeHasSets(state_.paths.dataRoot)
                                          ? earlierPassword(candidate)
                                          : newPassword(candidate);
        wipe(candidate);
        return outcome;
    }

    bool opens = false;
    bool damaged = false;
    QString check;
    {
        // Cipher errors are reported by the cipher service and the check goes on.
        CryptSession session(state_.crypt);
        opens = record->opensWith(state_.crypt, candidate);
        if (opens) {
            state_.windowPassword = secretCopy(candidate); // candidate is wiped below
            state_.checkValue = state_.crypt.DecryptStr(record->valueCipher, candidate);
        } else {
            damaged = damagedFor(*record, candidate, check);
        }
    }
    if (opens) {
        wipe(candidate);
        BadPassCount = 0;
        return UnlockOutcome::Unlocked;
    }
    if (!damaged) {
        wipe(candidate);
        return countWrong(false);
    }
    // The password is right and the file damaged: not a wrong entry. The file is written anew,
    // as for a missing one.
    const UnlockOutcome outcome = newPassword(candidate, check);
    wipe(candidate);
    if (outcome == UnlockOutcome::Unlocked)
        state_.messages.ShowMsgWind(MsgStyle::Okay, passwordFileRewrittenMessage(), 0);
    return outcome;
}

bool Unlock::damagedFor(const PasswordRecord& record, const QString& candidate, QString& check) {
    // The first field did not give the candidate back. When the second field, the check value,
    // opens with it, the first field is damaged: the long check value alone tells it (a wrong
    // password gives nine digits by chance about once in 10^13 tries); the one-digit one only
    // together with the store's sets opening with the candidate.
    check = state_.crypt.DecryptStr(record.valueCipher, candidate);
    if (check == kDefaultCheckValue)
        return true;
    if (check != QLatin1String("0"))
        return false;
    const std::vector<QByteArray> samples = sampleStoredSets(state_.paths.dataRoot);
    return !samples.empty() && decryptsStoredSets(samples, state_.crypt, candidate);
}

UnlockOutcome Unlock::countWrong(bool earlierSets) {
    ++BadPassCount;
    state_.messages.ShowMsgWind(
        MsgStyle::Okay,
        earlierSets ? earlierPasswordMessage(BadPassCount) : badPasswordMessage(BadPassCount), 0);
    return BadPassCount > kMaxBadPasswords ? UnlockOutcome::TooManyWrong
                                           : UnlockOutcome::WrongPassword;
}

UnlockOutcome Unlock::earlierPassword(const QString& candidate) {
    const std::vector<QByteArray> samples = sampleStoredSets(state_.paths.dataRoot);
    bool opens = false;
    {
        CryptSession session(state_.crypt);
        opens = decryptsStoredSets(samples, state_.crypt, candidate);
    }
    if (!opens)
        return countWrong(true);
    const UnlockOutcome outcome = newPassword(candidate);
    if (outcome == UnlockOutcome::Unlocked)
        state_.messages.ShowMsgWind(MsgStyle::Okay, passwordFileRewrittenMessage(), 0);
    return outcome;
}

UnlockOutcome Unlock::newPassword(const QString& candidate, const QString& check) {
    CryptSession session(state_.crypt);
    const QString value = !check.isEmpty()             ? check
                          : state_.passwordFileCreated ? kDefaultCheckValue
                                                       : QStringLiteral("0");
    const PasswordRecord record = PasswordRecord::make(state_.crypt, candidate, value);
    if (const Status s = record.writeFile(state_.paths.passwordFile); !s) {
        // Without its record the password would be lost at the next start: stay locked.
        qWarning("Cannot write the password file: %s", qPrintable(s.error()));
        state_.messages.ShowMsgWind(MsgStyle::Okay,
                                    fileError(QStringLiteral("Writing The Password File")), 0);
        return UnlockOutcome::Failed;
    }
    state_.windowPassword = secretCopy(candidate); // the caller wipes candidate
    state_.checkValue = value;
    BadPassCount = 0;
    return UnlockOutcome::Unlocked;
}

bool Unlock::strongStore() const {
    // An empty key file is what a conversion to the compatible form leaves for a moment: no
    // key file. Anything else there (a link included) is one, never read as a compatible store.
    const QFileInfo key(keyFilePath(state_.paths.dataRoot));
    return key.isSymLink() || (key.exists() && !(key.isFile() && key.size() == 0));
}

KeyOpen openStrongKey(const QString& keyFile, const QString& typed) {
    KeyOpen out;
    auto bytes = readWholeFile(keyFile, Links::Refuse, KeyFileInfo::kSize + 1);
    if (!bytes) {
        out.fault = KeyFault::Unsupported;
        out.error = bytes.error();
        return out;
    }
    QString candidate = secretCopy(TrimBlanks(typed));
    out = openKeyFile(*bytes, candidate);
    wipe(candidate);
    return out;
}

QString keyFileMessage(const KeyOpen& opened) {
    const QString what = opened.fault == KeyFault::Damaged
                             ? QStringLiteral("The Key File %1 Is Damaged;").arg(kKeyFileName)
                             : QStringLiteral("The Key File %1 Cannot Be Used;").arg(kKeyFileName);
    return msgLines({QString(), QString(), QStringLiteral("An Error Occurred"), what,
                     QStringLiteral("Put Back A Back-Up Copy Of It."), opened.error,
                     QStringLiteral("(Unlock-Cmd3).")});
}

KeyFault Unlock::takeStrongKey(KeyOpen& opened, const QString& typed) {
    switch (opened.fault) {
    case KeyFault::None:
        state_.crypt.setStrongStore(std::move(opened.storeKey), opened.info);
        state_.windowPassword = secretCopy(TrimBlanks(typed));
        state_.checkValue = QString();
        return KeyFault::None;
    case KeyFault::WrongPassword:
        return KeyFault::WrongPassword;
    case KeyFault::Damaged:
    case KeyFault::Unsupported:
    case KeyFault::NoResources:
        break;
    }
    qWarning("The key file cannot be opened: %s", qPrintable(opened.error));
    state_.messages.ShowMsgWind(MsgStyle::Okay, keyFileMessage(opened), 0);
    return opened.fault;
}

UnlockOutcome Unlock::finishStrong(KeyOpen& opened, const QString& candidate) {
    switch (takeStrongKey(opened, candidate)) {
    case KeyFault::None:
        BadPassCount = 0;
        return UnlockOutcome::Unlocked;
    case KeyFault::WrongPassword:
        return countWrong(false);
    default:
        return UnlockOutcome::Failed;
    }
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
