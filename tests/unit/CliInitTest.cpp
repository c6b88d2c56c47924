/*
 * Tests for setting up a new store from the command line. `initRefusal` decides whether init may
 * go ahead, returning an empty string when it may. `createStore` then writes the store. After
 * that, `Startup` and `Unlock` are run on the result, as the program would run them. Further cases
 * cover what blocks init, which new passwords are refused, and how an existing settings file is
 * treated.
 */
#include "StoreFixtures.h"

#include "app/AppState.h"
#include "app/Startup.h"
#include "app/Unlock.h"
#include "base/PasswordRecord.h"
#include "ops/InitStore.h"
#include "fs/FileIo.h"
#include "support/ScriptedPresenter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace vqx;
using namespace vqx::ops;

namespace {

// Every character here is in Windows-1252, so the password passes `newPasswordRefusal` even though
// it is not ASCII.
const QString kPw = QStringLiteral("Grüße, Zoë €5");

// Fresh temporary layout: a program directory holding the never-run settings template, and app
// paths under a separate VellumarkQX directory.
struct NewStore {
    QTemporaryDir tmp;
    QString programDir = tmp.filePath(QStringLiteral("prog"));
    AppPaths paths = AppPaths::forAppData(programDir, tmp.filePath(QStringLiteral("VellumarkQX")));

    NewStore() {
        // The program is installed with its template beside it.
        QDir().mkpath(programDir);
        // EXPECT rather than ASSERT, because this runs inside a constructor.
        EXPECT_TRUE(Settings::neverRun().writeFile(joinPath(programDir, kSettingsFileName)));
    }
};

} // namespace

TEST(CliInit, TheProgramStartsOnANewStoreAndOpensItWithThePassword) {
    NewStore in;
    // An empty QString means nothing stands in the way of init.
    ASSERT_EQ(initRefusal(in.paths), QString());
    ASSERT_TRUE(createStore(in.paths, kPw));
    // Directories must be owner-only (0700) and the settings and password files owner read/write
    // only (0600).
    EXPECT_EQ(test::modeOf(in.paths.appDataDir), 0700);
    EXPECT_EQ(test::modeOf(in.paths.dataRoot), 0700);
    EXPECT_EQ(test::modeOf(in.paths.settingsFile), 0600);
    EXPECT_EQ(test::modeOf(in.paths.passwordFile), 0600);
    // Kept so the test can check that startup leaves the settings file byte for byte as
    // `createStore` wrote it.
    const QByteArray settingsBefore = test::fileBytes(in.paths.settingsFile);

    test::ScriptedPresenter presenter;
    AppState state;
    state.messages.setPresenter(&presenter);
    state.paths.appDataDir = in.paths.appDataDir;
    Startup startup(state);
    // On failure, every message the presenter received is printed, joined by '|'.
    ASSERT_EQ(startup.run(in.programDir), Startup::Outcome::Ready)
        << qPrintable(presenter.texts().join('|'));
    EXPECT_TRUE(presenter.shown.empty()) << qPrintable(presenter.texts().join('|'));
    // `createStore` already wrote the password file, so startup must not report creating one.
    EXPECT_FALSE(state.passwordFileCreated);
    // Not a first run: nothing rewritten, no older version offered, no false hint that the
    // default password is in force.
    EXPECT_EQ(test::fileBytes(in.paths.settingsFile), settingsBefore);
    EXPECT_EQ(state.settings.RememberedPassword, kRememberedPlaceholder);
    EXPECT_EQ(state.settings.NoPasswordPrompt, 0);
    EXPECT_EQ(firstActivationChoice(state), FirstActivation::OtherImage);

    Unlock unlock(state);
    // A password differing only in its last character, and the default window password, must both
    // fail.
    EXPECT_EQ(unlock.tryPassword(QStringLiteral("Grüße, Zoë €6")), UnlockOutcome::WrongPassword);
    EXPECT_EQ(unlock.tryPassword(kDefaultWindowPassword), UnlockOutcome::WrongPassword);
    ASSERT_EQ(unlock.tryPassword(kPw), UnlockOutcome::Unlocked);
    EXPECT_EQ(state.windowPassword, kPw);
    // Unlocking fills in the window password and leaves the check value at its default.
    EXPECT_EQ(state.checkValue, kDefaultCheckValue);

    // The store now exists: a second init is refused.
    EXPECT_TRUE(initRefusal(in.paths).contains("a store exists"))
        << qPrintable(initRefusal(in.paths));
}

TEST(CliInit, RefusedWhereAStoreExistsOrSomethingIsInTheWay) {
    // Each case builds some state on disk, then names the text the refusal must contain.
    struct Case {
        const char* what;
        std::function<bool(const AppPaths&)> make;
        const char* refusal; // "" when init may go ahead
    };
    auto dir = [](const QString& p) { return QDir().mkpath(p); };
    const Case cases[] = {
        {"nothing there", [](const AppPaths&) { return true; }, ""},
        {"empty directories", [&](const AppPaths& p) { return dir(p.dataRoot); }, ""},
        {"password file without a record",
         [&](const AppPaths& p) {
             // 1023 bytes is shorter than one record, so this file does not count as a store; the
             // 1024-byte case below does.
             return dir(p.appDataDir) && test::putFile(p.passwordFile, QByteArray(1023, ' '));
         },
         ""},
        {"an unrelated file in the data root",
         [&](const AppPaths& p) {
             return dir(p.dataRoot) && test::putFile(joinPath(p.dataRoot, "notes.txt"), "x");
         },
         ""},
        {"password file with a record",
         [&](const AppPaths& p) {
             return dir(p.appDataDir) && test::putFile(p.passwordFile, QByteArray(1024, ' '));
         },
         "a store exists"},
        {"a folder", [&](const AppPaths& p) { return dir(joinPath(p.dataRoot, "Work")); },
         "a store exists"},
        {"a links file",
         [&](const AppPaths& p) {
             return dir(p.dataRoot) && test::putFile(joinPath(p.dataRoot, "velurl.DAB"), "");
         },
         "a store exists"},
        {"a link in the data root",
         [&](const AppPaths& p) {
             // Even a symbolic link in the data root counts as store content.
             return dir(p.dataRoot) && QFile::link("/tmp", joinPath(p.dataRoot, "Away"));
         },
         "a store exists"},
        {"the data root is a plain file",
         [&](const AppPaths& p) { return dir(p.appDataDir) && test::putFile(p.dataRoot, ""); },
         "not a directory"},
        {"the data directory is a link",
         [&](const AppPaths& p) {
             // The app data path is made a symbolic link to a real directory beside it.
             return dir(p.appDataDir + ".real") &&
                    QFile::link(p.appDataDir + ".real", p.appDataDir);
         },
         "symbolic link"},
        {"a FIFO as the password file",
         [&](const AppPaths& p) {
             return dir(p.appDataDir) &&
                    ::mkfifo(QFile::encodeName(p.passwordFile).constData(), 0600) == 0;
         },
         "not a plain file"},
        {"a directory as the settings file", [&](const AppPaths& p) { return dir(p.settingsFile); },
         "not a plain file"},
    };
    for (const Case& c : cases) {
        QTemporaryDir tmp;
        // Each case gets its own temporary directory, so no case sees another's files. The program
        // directory is left empty.
        const AppPaths paths = AppPaths::forAppData({}, tmp.filePath("VellumarkQX"));
        ASSERT_TRUE(c.make(paths)) << c.what;
        const QString refusal = initRefusal(paths);
        // An empty refusal text means init must be allowed.
        if (*c.refusal == '\0')
            EXPECT_EQ(refusal, QString()) << c.what;
        else
            EXPECT_TRUE(refusal.contains(c.refusal)) << c.what << ": " << qPrintable(refusal);
    }
}

TEST(CliInit, NewPasswordsThatCouldNotBeTypedAgainAreRefused) {
    struct Case {
        QString password;
        const char* refusal;
    };
    const Case cases[] = {
        {kPw, ""},
        {QString(503, 'x'), ""},
        {"", "empty"},
        {QStringLiteral("Ωmega"), "Windows-1252"}, // would be stored as "?mega"
        {QStringLiteral("key\U0001F511"), "Windows-1252"},
        {QString(504, 'x'), "longer than 503"}, // the password file's field would cut it
    };
    for (const Case& c : cases) {
        const QString refusal = newPasswordRefusal(c.password);
        if (*c.refusal == '\0')
            EXPECT_EQ(refusal, QString()) << qPrintable(c.password.left(20));
        else
            EXPECT_TRUE(refusal.contains(c.refusal)) << qPrintable(refusal);
    }
}

TEST(CliInit, ASettingsFileInUseIsKeptANeverRunOneReplaced) {
    NewStore in;
    ASSERT_TRUE(QDir().mkpath(in.paths.appDataDir));
    Settings used = Settings::neverRun();
    // These values make the settings file one in use rather than the never-run template.
    used.RunState = 1;
    used.StartState = 2;
    used.fontName = "Courier";
    ASSERT_TRUE(used.writeFile(in.paths.settingsFile));
    const QByteArray kept = test::fileBytes(in.paths.settingsFile);
    ASSERT_TRUE(createStore(in.paths, kPw));
    // A settings file already in use survives `createStore` unchanged.
    EXPECT_EQ(test::fileBytes(in.paths.settingsFile), kept);

    // A copy of the template would make the next start a first run, with the hint that the
    // default password is in force.
    NewStore other;
    ASSERT_TRUE(QDir().mkpath(other.paths.appDataDir));
    // Here the app data directory holds a plain copy of the never-run template.
    ASSERT_TRUE(Settings::neverRun().writeFile(other.paths.settingsFile));
    ASSERT_TRUE(createStore(other.paths, kPw));
    const auto s = Settings::readFile(other.paths.settingsFile);
    ASSERT_TRUE(s);
    // `createStore` replaced the template with settings where RunState is 1 and StartState is 2.
    EXPECT_EQ(s->RunState, 1);
    EXPECT_EQ(s->StartState, 2);
}
