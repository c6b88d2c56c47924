/*
 * Runs Unlock::tryPassword and the first-activation helpers against a real password file in a
 * temporary application-data directory. The StoreDir fixture points AppState's paths at that
 * directory and routes messages to a ScriptedPresenter, whose shown list records each message. It
 * can write a proper PasswordRecord, raw bytes, or sets encrypted under a chosen password. Each
 * test then checks the outcome, BadPassCount, the window password and check value put in AppState,
 * the file's bytes and the messages shown.
 */
#include "app/Unlock.h"
#include "app/AppState.h"
#include "base/Module1.h"
#include "base/PasswordRecord.h"
#include "fs/FileIo.h"
#include "store/FolderList.h"
#include "support/ScriptedPresenter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vqx;

namespace {

// Used both as the stored password and as the right entry; its inner blank must survive while
// outer blanks are trimmed.
const QString kPassword = QStringLiteral("Secret 1");

// An application-data directory holding a password file.
struct StoreDir {
    // Constructed first and destroyed last, so the directory exists for as long as state's paths
    // point into it.
    QTemporaryDir tmp;
    // Declared before state, so it outlives state, which is handed a pointer to it through
    // setPresenter.
    test::ScriptedPresenter presenter;
    AppState state;

    StoreDir() {
        state.paths = AppPaths::forAppData(tmp.path(), tmp.path());
        state.messages.setPresenter(&presenter);
    }
    // Writes a complete record for password with the given check value, inside a CryptSession
    // because make encrypts.
    void writePassword(const QString& password, const QString& check = kDefaultCheckValue) {
        CryptSession session(state.crypt);
        ASSERT_TRUE(PasswordRecord::make(state.crypt, password, check)
                        .writeFile(state.paths.passwordFile)
                        .ok());
    }
    // Writes the bytes verbatim, for empty, short or tampered files that make could never produce.
    void writeRaw(const QByteArray& bytes) {
        ASSERT_TRUE(writeFileAtomic(state.paths.passwordFile, bytes).ok());
    }
    QByteArray fileBytes() const { return readWholeFile(state.paths.passwordFile).value(); }
    // The password a record holds, checked the way the unlock checks it.
    bool fileAccepts(const QString& password) {
        const auto record = PasswordRecord::readFile(state.paths.passwordFile);
        if (!record || !record->has_value())
            return false;
        CryptSession session(state.crypt);
        return state.crypt.DecryptStr((*record)->checkCipher, password) == password;
    }
    // One set in a folder of the data root, saved under `password`.
    void addSet(const QString& folder, const QString& url, const QString& password) {
        const QString dir = joinPath(state.paths.dataRoot, folder);
        ASSERT_TRUE(QDir().mkpath(dir));
        LinksRecord r;
        r.title = QStringLiteral("Bank");
        r.url = url;
        r.username = QStringLiteral("alice");
        ASSERT_TRUE(appendRecord(dir, r, state.crypt, password).ok());
    }
    // Decrypts valueCipher, which holds the check value, so tests can see which check value a
    // written file carries.
    QString fileCheckValue(const QString& password) {
        const auto record = PasswordRecord::readFile(state.paths.passwordFile);
        CryptSession session(state.crypt);
        return state.crypt.DecryptStr((*record)->valueCipher, password);
    }
};

} // namespace

// One wrong entry is counted and leaves the window password empty. The right entry then puts the
// stored password and default check value in force and resets the count. Exactly one message is
// shown afterwards, so the success added none.
TEST(Unlock, RightPasswordPutsPasswordAndCheckValueInForce) {
    StoreDir s;
    s.writePassword(kPassword);
    Unlock unlock(s.state);
    EXPECT_EQ(unlock.tryPassword(QStringLiteral("wrong")), UnlockOutcome::WrongPassword);
    EXPECT_EQ(unlock.BadPassCount, 1);
    EXPECT_TRUE(s.state.windowPassword.isEmpty());

    EXPECT_EQ(unlock.tryPassword(kPassword), UnlockOutcome::Unlocked);
    EXPECT_EQ(s.state.windowPassword, kPassword);
    EXPECT_EQ(s.state.checkValue, kDefaultCheckValue);
    EXPECT_EQ(unlock.BadPassCount, 0); // a success resets the count
    EXPECT_EQ(s.presenter.shown.size(), 1u);
}

// The typed text comes from the password box's own buffer and the unlock wipes what it took:
// neither the box's text nor the window password put in force may be blanked with it, nor may
// the cipher's end of context blank the window password afterwards.
TEST(Unlock, WipingTheTypedPasswordLeavesTheBoxAndTheWindowPasswordWhole) {
    // Both paths are run: reading an existing record, and having no file at all, where the typed
    // text becomes the new password.
    for (const bool fileExists : {true, false}) {
        SCOPED_TRACE(fileExists ? "password file" : "no password file: a new password");
        StoreDir s;
        if (fileExists)
            s.writePassword(kPassword);
        Unlock unlock(s.state);
        // fromLatin1 builds a buffer not shared with any literal, so a wipe that reached shared
        // data would show up in box.
        const QString box = QString::fromLatin1("Secret 1"); // a buffer of its own, as typed
        ASSERT_EQ(unlock.tryPassword(box), UnlockOutcome::Unlocked);
        EXPECT_EQ(box, QLatin1String("Secret 1"));
        EXPECT_EQ(s.state.windowPassword, QLatin1String("Secret 1"));
        {
            // An encrypt keyed by the window password ends its own CryptSession; the window
            // password must read the same afterwards.
            CryptSession session(s.state.crypt);
            s.state.crypt.EncryptStr(QStringLiteral("set"), s.state.windowPassword);
        }
        EXPECT_EQ(s.state.windowPassword, QLatin1String("Secret 1"));
        EXPECT_TRUE(s.fileAccepts(QStringLiteral("Secret 1")));
    }
}

// Each wrong entry shows a style-1 message with the running count. The fifth returns TooManyWrong
// instead of WrongPassword, and the file's bytes never change.
TEST(Unlock, FiveWrongEntriesEndTheRun) {
    StoreDir s;
    s.writePassword(kPassword);
    // Saved to prove that wrong entries never rewrite the file.
    const QByteArray before = s.fileBytes();
    Unlock unlock(s.state);
    for (qint16 n = 1; n <= 5; ++n) {
        const UnlockOutcome outcome = unlock.tryPassword(QStringLiteral("guess %1").arg(n));
        EXPECT_EQ(outcome, n < 5 ? UnlockOutcome::WrongPassword : UnlockOutcome::TooManyWrong) << n;
        ASSERT_EQ(s.presenter.shown.size(), size_t(n));
        EXPECT_EQ(s.presenter.shown.back().style, 1);
        EXPECT_EQ(s.presenter.shown.back().text,
                  QStringLiteral("\r\n\r\n\r\nBad Password; Unable To Open Files.\r\n"
                                 "Bad Pass Count = %1\r\n")
                      .arg(n));
    }
    EXPECT_TRUE(s.state.windowPassword.isEmpty());
    EXPECT_EQ(s.fileBytes(), before); // nothing is touched by a wrong entry
}

// Outer spaces are trimmed before comparing, but case, inner spacing and a trailing tab all count,
// and an empty entry is wrong.
TEST(Unlock, CaseCountsBlanksAroundDoNot) {
    struct Case {
        const char* typed;
        bool right;
    };
    const Case cases[] = {
        {"Secret 1", true},    {"  Secret 1", true}, {"Secret 1   ", true},
        {"secret 1", false},   {"SECRET 1", false},  {"Secret  1", false},
        {"Secret 1\t", false}, {"Secret1", false},   {"", false},
    };
    for (const Case& c : cases) {
        // A fresh store for each row, so wrong rows do not build up the bad-password count.
        StoreDir s;
        s.writePassword(kPassword);
        Unlock unlock(s.state);
        const UnlockOutcome outcome = unlock.tryPassword(QString::fromLatin1(c.typed));
        EXPECT_EQ(outcome == UnlockOutcome::Unlocked, c.right) << '"' << c.typed << '"';
        if (c.right) {
            EXPECT_EQ(s.state.windowPassword, kPassword);
        }
    }
}

// An empty file, a file of 1023 blanks or no file at all holds no record, so the trimmed typed
// text becomes the new password and no message is shown. The check value written is 0, unless
// passwordFileCreated was set at start, in which case it is kDefaultCheckValue.
TEST(Unlock, ShortPasswordFileTakesTheTypedTextAsNewPassword) {
    struct Case {
        QByteArray content; // what the password file holds before
        bool exists;
        bool createdAtStart;
        QString typed;
        QString password;
        QString check;
    };
    const Case cases[] = {
        {QByteArray(), true, false, QStringLiteral("  New Pass "), QStringLiteral("New Pass"),
         QStringLiteral("0")},
        {QByteArray(1023, ' '), true, false, QStringLiteral("abc"), QStringLiteral("abc"),
         QStringLiteral("0")},
        {QByteArray(), true, true, QStringLiteral("abc"), QStringLiteral("abc"),
         kDefaultCheckValue},
        {QByteArray(), false, false, QStringLiteral("xyz"), QStringLiteral("xyz"),
         QStringLiteral("0")},
    };
    for (const Case& c : cases) {
        StoreDir s;
        if (c.exists)
            s.writeRaw(c.content);
        s.state.passwordFileCreated = c.createdAtStart;
        Unlock unlock(s.state);
        ASSERT_EQ(unlock.tryPassword(c.typed), UnlockOutcome::Unlocked) << qPrintable(c.typed);
        EXPECT_EQ(s.state.windowPassword, c.password);
        EXPECT_EQ(s.state.checkValue, c.check);
        EXPECT_TRUE(s.presenter.shown.empty());
        // A full record replaces whatever was there, whatever its size.
        EXPECT_EQ(s.fileBytes().size(), PasswordRecord::kSize);
        EXPECT_TRUE(s.fileAccepts(c.password));
        EXPECT_EQ(s.fileCheckValue(c.password), c.check);

        // From now on the file holds a record: the same text unlocks, another is wrong.
        Unlock again(s.state);
        EXPECT_EQ(again.tryPassword(c.password), UnlockOutcome::Unlocked);
        EXPECT_EQ(again.tryPassword(c.password + QStringLiteral("x")),
                  UnlockOutcome::WrongPassword);
    }
}

// An empty text never becomes the window password (it would be an empty key); it is refused
// without counting, whether or not sets wait beside the missing record.
TEST(Unlock, AnEmptyTextNeverBecomesThePassword) {
    // Three blanks trim to nothing. With or without a set, the entry is refused with
    // emptyPasswordMessage, nothing is counted and the 700-blank file stays untouched.
    for (const bool withSets : {false, true}) {
        SCOPED_TRACE(withSets ? "beside sets" : "no sets");
        StoreDir s;
        if (withSets)
            s.addSet(QStringLiteral("Work"), QStringLiteral("https://bank.example"),
                     QStringLiteral("Earlier 1"));
        // 700 blanks: the short file used in these tests, which holds no record.
        s.writeRaw(QByteArray(700, ' '));
        const QByteArray before = s.fileBytes();
        Unlock unlock(s.state);
        EXPECT_EQ(unlock.tryPassword(QStringLiteral("   ")), UnlockOutcome::Refused);
        EXPECT_TRUE(s.state.windowPassword.isEmpty());
        EXPECT_EQ(unlock.BadPassCount, 0);
        EXPECT_EQ(s.fileBytes(), before);
        ASSERT_EQ(s.presenter.shown.size(), 1u);
        EXPECT_EQ(s.presenter.shown[0].text, emptyPasswordMessage());
    }
}

// A directory at the password file's path makes reading and writing the record both fail. The
// unlock must not succeed, and exactly one message is shown, carrying the (Unlock-Cmd3). tag.
TEST(Unlock, PasswordFileThatCannotBeWrittenIsReportedAndStaysLocked) {
    StoreDir s;
    // A directory where the file should be: no record to read, and no file can be written.
    ASSERT_TRUE(makeOwnerDir(s.state.paths.passwordFile).ok());
    Unlock unlock(s.state);
    EXPECT_NE(unlock.tryPassword(QStringLiteral("abc")), UnlockOutcome::Unlocked);
    EXPECT_TRUE(s.state.windowPassword.isEmpty());
    ASSERT_EQ(s.presenter.shown.size(), 1u);
    EXPECT_TRUE(s.presenter.shown[0].text.contains(QStringLiteral("(Unlock-Cmd3).")));
}

// StartState 1 always gives the hint, even with the option on, and moves StartState to 2. At
// StartState 2 the option gives AutoUnlock. Without the option, a file holding the default
// password gives the hint and anything else gives OtherImage. defaultPasswordInForce is true only
// for that file.
TEST(Unlock, FirstActivationChoosesHintOrAutoUnlock) {
    struct Case {
        const char* why;
        qint32 startState;
        qint16 noPrompt;
        int file; // 0 none, 1 default password, 2 another password
        FirstActivation expect;
        qint32 startStateAfter;
    };
    const Case cases[] = {
        {"first activation after a first run", 1, 0, 2, FirstActivation::DefaultHint, 2},
        {"first activation wins over the option", 1, 1, 2, FirstActivation::DefaultHint, 2},
        {"default password still in force", 2, 0, 1, FirstActivation::DefaultHint, 2},
        {"own password", 2, 0, 2, FirstActivation::OtherImage, 2},
        {"no password file", 2, 0, 0, FirstActivation::OtherImage, 2},
        {"option on", 2, 1, 1, FirstActivation::AutoUnlock, 2},
    };
    for (const Case& c : cases) {
        StoreDir s;
        if (c.file == 1)
            s.writePassword(kDefaultWindowPassword);
        else if (c.file == 2)
            s.writePassword(kPassword);
        // Set after the file is written; firstActivationChoice may change StartState, which is
        // checked against startStateAfter.
        s.state.settings.StartState = c.startState;
        s.state.settings.NoPasswordPrompt = c.noPrompt;
        EXPECT_EQ(firstActivationChoice(s.state), c.expect) << c.why;
        EXPECT_EQ(s.state.settings.StartState, c.startStateAfter) << c.why;
        EXPECT_EQ(defaultPasswordInForce(s.state), c.file == 1) << c.why;
    }
}

// TrimBlanks removes only spaces: a leading tab stays, and all-blank text becomes empty.
TEST(Unlock, MessageTextAndBlankTrimming) {
    EXPECT_EQ(badPasswordMessage(3),
              QStringLiteral("\r\n\r\n\r\nBad Password; Unable To Open Files.\r\nBad Pass Count = "
                             "3\r\n"));
    EXPECT_EQ(TrimBlanks(QStringLiteral("  a b  ")), QStringLiteral("a b"));
    EXPECT_EQ(TrimBlanks(QStringLiteral("\ta ")), QStringLiteral("\ta"));
    EXPECT_EQ(TrimBlanks(QStringLiteral("    ")), QString());
}

// A password file without a record beside sets: only the password the sets were saved under is
// taken and written; anything else counts as wrong and changes nothing.
TEST(Unlock, MissingOrDamagedPasswordFileBesideSetsTakesOnlyTheirPassword) {
    // The password every set is saved under; when the file holds no record, only this password may
    // be taken.
    const QString earlier = QStringLiteral("Earlier 1");
    struct Case {
        const char* why;
        int file; // 0 missing, 1 empty, 2 short
        QString setsFolder;
        QString typed;
        UnlockOutcome outcome;
    };
    // The rows cover missing, empty and short files, trimming of the typed text, and sets found
    // only in a sub-folder. A brand-new text or the default-named one counts as wrong.
    const Case cases[] = {
        {"missing, right password", 0, "", "  Earlier 1 ", UnlockOutcome::Unlocked},
        {"empty, right password", 1, "", "Earlier 1", UnlockOutcome::Unlocked},
        {"short, sets only in a sub-folder", 2, "Work/Banks", "Earlier 1", UnlockOutcome::Unlocked},
        {"missing, another password", 0, "", "Brand New", UnlockOutcome::WrongPassword},
        {"empty, the default password", 1, "", "Wicket", UnlockOutcome::WrongPassword},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        StoreDir s;
        // Two sets under earlier, one with a full URL and one with a bare host.
        s.addSet(c.setsFolder, QStringLiteral("https://bank.example/login"), earlier);
        s.addSet(c.setsFolder, QStringLiteral("mail.example.org"), earlier);
        if (c.file == 1)
            s.writeRaw({});
        else if (c.file == 2)
            s.writeRaw(QByteArray(700, ' '));
        // A missing file has no bytes to compare.
        const QByteArray before = c.file == 0 ? QByteArray() : s.fileBytes();
        Unlock unlock(s.state);
        EXPECT_EQ(unlock.tryPassword(c.typed), c.outcome);
        ASSERT_EQ(s.presenter.shown.size(), 1u);
        // Success shows passwordFileRewrittenMessage, writes a record for earlier and leaves the
        // count at 0. Failure shows earlierPasswordMessage with count 1, writes nothing, and
        // leaves a missing file missing.
        if (c.outcome == UnlockOutcome::Unlocked) {
            EXPECT_EQ(s.state.windowPassword, earlier);
            EXPECT_TRUE(s.fileAccepts(earlier));
            EXPECT_EQ(s.presenter.shown[0].text, passwordFileRewrittenMessage());
            EXPECT_EQ(unlock.BadPassCount, 0);
        } else {
            EXPECT_TRUE(s.state.windowPassword.isEmpty());
            EXPECT_EQ(s.presenter.shown[0].text, earlierPasswordMessage(1));
            EXPECT_EQ(unlock.BadPassCount, 1);
            EXPECT_EQ(QFileInfo::exists(s.state.paths.passwordFile), c.file != 0);
            if (c.file != 0) {
                EXPECT_EQ(s.fileBytes(), before);
            }
        }
    }
    // The message gives the count first and then the missing-or-damaged notice.
    EXPECT_TRUE(earlierPasswordMessage(2).contains(
        QStringLiteral("\r\nBad Pass Count = 2\r\n\r\nThe Password File Is Missing Or Damaged")));

    // The fifth wrong entry ends the run here too.
    StoreDir s;
    // Sets but no file: five wrong entries end with TooManyWrong, and no file is ever created.
    s.addSet(QString(), QStringLiteral("https://bank.example"), earlier);
    Unlock unlock(s.state);
    for (int n = 1; n <= 5; ++n)
        EXPECT_EQ(unlock.tryPassword(QStringLiteral("guess %1").arg(n)),
                  n < 5 ? UnlockOutcome::WrongPassword : UnlockOutcome::TooManyWrong);
    EXPECT_FALSE(QFileInfo::exists(s.state.paths.passwordFile));
}

// A full password file whose first field is damaged: the right password is told by the check
// value (or, for the one-digit check value, by the sets opening with it), is not counted as a
// wrong entry, and the file is written anew; any other password still counts.
TEST(Unlock, ADamagedPasswordFileIsToldFromAWrongPassword) {
    // A record with a corrupted first field. The right password is told apart by the check value.
    // With the one-digit check value 0, it is told apart only by a set opening under the typed
    // text, and without sets it counts as wrong.
    const QString right = QStringLiteral("Right One 7");
    struct Case {
        const char* why;
        QString check;
        bool withSets;
        QString typed;
        bool unlocks;
    };
    for (const Case& c : {Case{"the right password", kDefaultCheckValue, false, right, true},
                          Case{"another password", kDefaultCheckValue, false, "Wrong 7", false},
                          Case{"short check value, sets open", "0", true, right, true},
                          Case{"short check value, no sets", "0", false, right, false}}) {
        SCOPED_TRACE(c.why);
        StoreDir s;
        if (c.withSets)
            s.addSet(QString(), QStringLiteral("https://bank.example/login"), right);
        s.writePassword(right, c.check);
        QByteArray bytes = s.fileBytes();
        // XOR with a nonzero value guarantees the byte differs from what make wrote.
        bytes[12] = char(bytes[12] ^ 0x5a); // inside the first field's cipher text
        s.writeRaw(bytes);
        Unlock unlock(s.state);
        const UnlockOutcome outcome = unlock.tryPassword(c.typed);
        ASSERT_EQ(s.presenter.shown.size(), 1u);
        if (c.unlocks) {
            EXPECT_EQ(outcome, UnlockOutcome::Unlocked);
            EXPECT_EQ(unlock.BadPassCount, 0);
            EXPECT_EQ(s.presenter.shown[0].text, passwordFileRewrittenMessage());
            EXPECT_TRUE(s.fileAccepts(right));
            EXPECT_EQ(s.fileCheckValue(right), c.check); // the check value as it was
        } else {
            EXPECT_EQ(outcome, UnlockOutcome::WrongPassword);
            EXPECT_EQ(unlock.BadPassCount, 1);
            // A wrong entry leaves the damaged bytes exactly as they were.
            EXPECT_EQ(s.fileBytes(), bytes);
        }
    }
}

// A password is stored as Windows-1252 text: one outside it could never be typed again.
TEST(Unlock, NewPasswordOutsideWindows1252IsRefused) {
    // Each text is tried with an empty password file, with and without a set saved under it. Texts
    // that Windows-1252 can encode are taken and stored. Others are refused with
    // passwordNotStorableMessage, are not counted and cause nothing to be written.
    const struct {
        QString typed;
        bool storable;
    } cases[] = {
        {QStringLiteral("Grüße €5"), true},
        {QStringLiteral("plain"), true},
        {QStringLiteral("Пароль"), false},
        {QStringLiteral("pass\u0142"), false}, // Polish l with stroke
        {QStringLiteral("key \U0001F511"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        for (const bool withSets : {false, true}) {
            StoreDir s;
            if (withSets)
                s.addSet(QString(), QStringLiteral("https://bank.example"), c.typed);
            s.writeRaw({});
            Unlock unlock(s.state);
            const UnlockOutcome outcome = unlock.tryPassword(c.typed);
            if (c.storable) {
                EXPECT_EQ(outcome, UnlockOutcome::Unlocked);
                EXPECT_TRUE(s.fileAccepts(c.typed));
                continue;
            }
            EXPECT_EQ(outcome, UnlockOutcome::Refused);
            EXPECT_EQ(unlock.BadPassCount, 0); // not a wrong password
            // The empty password file is still empty.
            EXPECT_TRUE(s.fileBytes().isEmpty());
            EXPECT_TRUE(s.state.windowPassword.isEmpty());
            ASSERT_EQ(s.presenter.shown.size(), 1u);
            EXPECT_EQ(s.presenter.shown[0].text, passwordNotStorableMessage());
        }
    }
}
