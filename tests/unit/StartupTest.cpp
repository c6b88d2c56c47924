/*
 * Runs Startup::run against a throwaway install: a program directory that may hold a template
 * settings file, an application-data directory that starts out missing, and a ScriptedPresenter
 * that records each message shown and can answer questions. Most tests first start once so the
 * data directory exists, end that run, change files on disk, and then start again with a fresh
 * AppState pointed at the same directory. Each test checks the outcome, the exact or partial text
 * and style of what was shown, and which files exist or keep their bytes. The later tests cover
 * the pure helpers for correcting settings, choosing a font and clearing the web engine's
 * debugging environment.
 */
#include "app/Startup.h"
#include "app/ProcessGuard.h"
#include "backup/BackupOps.h"
#include "base/Module1.h"
#include "base/PasswordRecord.h"
#include "fs/FileIo.h"
#include "fs/SetSwap.h"
#include "support/ScriptedPresenter.h"
#include "unit/StoreFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace vqx;

namespace {

// A program directory with a template settings file and an empty application-data location.
struct Install {
    // Everything the test makes lies under this temporary directory, which is removed when Install
    // goes out of scope.
    QTemporaryDir tmp;
    QString programDir = tmp.filePath(QStringLiteral("prog"));
    // The "home" parent is where the blocker test puts a file, and where the older product's
    // directory is made.
    QString appData = tmp.filePath(QStringLiteral("home/VellumarkQX"));
    test::ScriptedPresenter presenter;
    AppState state;

    // Without the template the program directory stays empty, which makes the missing-template
    // failure happen.
    explicit Install(bool withTemplate = true) {
        QDir().mkpath(programDir);
        if (withTemplate)
            writeTemplate([](Settings&) {});
        state.messages.setPresenter(&presenter);
        state.paths.appDataDir = appData;
    }
    // The template always starts with RunState -1 and the default message flags; edit can then
    // change any field. The test may call it again after a first run to show the template is no
    // longer copied.
    template <typename F> void writeTemplate(F edit) {
        Settings s;
        s.RunState = -1;
        s.MsgFlags = defaultMsgFlags();
        edit(s);
        ASSERT_TRUE(s.writeFile(programDir + QStringLiteral("/VelSetts.ini")).ok());
    }
    Startup::Outcome start(Startup& startup) { return startup.run(programDir); }
};

} // namespace

// A first run with only the template must start without any message, create the store directory
// and the password file, and set passwordFileCreated.
TEST(Startup, FirstRunCreatesTheStore) {
    Install in;
    Startup startup(in.state);
    ASSERT_EQ(in.start(startup), Startup::Outcome::Ready)
        << qPrintable(in.presenter.texts().join('|'));
    EXPECT_TRUE(in.presenter.shown.empty());
    // DirMissing and FileMissing return 0 when the path exists; for a missing one the failure test
    // expects ENOENT.
    EXPECT_EQ(DirMissing(in.appData + QStringLiteral("/Vellumark QX")), 0);
    EXPECT_TRUE(in.state.passwordFileCreated);

    // The password file holds the default password encrypted with itself.
    const auto record = PasswordRecord::readFile(in.appData + QStringLiteral("/VelFil.ini"));
    ASSERT_TRUE(record.ok() && record->has_value());
    ModCrypt crypt;
    CryptSession session(crypt);
    // The check value decrypts to the default password and the value to kDefaultCheckValue, both
    // under the default password.
    EXPECT_EQ(crypt.DecryptStr((*record)->checkCipher, kDefaultWindowPassword),
              kDefaultWindowPassword);
    EXPECT_EQ(crypt.DecryptStr((*record)->valueCipher, kDefaultWindowPassword), kDefaultCheckValue);

    // The record went back at once marked as run; the defaults are in memory.
    const auto onDisk = Settings::readFile(in.appData + QStringLiteral("/VelSetts.ini"));
    ASSERT_TRUE(onDisk.ok());
    EXPECT_EQ(onDisk->RunState, 0);
    EXPECT_EQ(in.state.settings.StartState, 0);
    EXPECT_EQ(in.state.settings.RememberedPassword, kRememberedPlaceholder);
    EXPECT_EQ(in.state.settings.BrowserExeName, QStringLiteral("iexplore.exe"));
    EXPECT_LT(in.state.settings.PassDeleteTime, 46000 - 365 * 20);
}

// A second start with a changed template must leave both files byte for byte as the first run left
// them, and must not report a new password file.
TEST(Startup, ExistingFilesAreNeverOverwritten) {
    Install in;
    {
        Startup first(in.state);
        ASSERT_EQ(in.start(first), Startup::Outcome::Ready);
    }
    QFile settings(in.appData + QStringLiteral("/VelSetts.ini"));
    const auto before = readWholeFile(settings.fileName());
    const auto password = readWholeFile(in.appData + QStringLiteral("/VelFil.ini"));
    in.writeTemplate([](Settings& s) { s.fontName = QStringLiteral("changed template"); });

    AppState again;
    again.messages.setPresenter(&in.presenter);
    again.paths.appDataDir = in.appData;
    Startup second(again);
    ASSERT_EQ(second.run(in.programDir), Startup::Outcome::Ready);
    EXPECT_EQ(*readWholeFile(settings.fileName()), *before);
    EXPECT_EQ(*readWholeFile(in.appData + QStringLiteral("/VelFil.ini")), *password);
    EXPECT_FALSE(again.passwordFileCreated);
}

// Each block sets up one failure and expects Failed, with exactly one message that names the step
// that went wrong.
TEST(Startup, FailuresShowTheBootMessageWithTheStep) {
    {
        // With no template nothing can be copied: a style-1 message ends with the step text and no
        // settings file is left behind.
        Install in(false);
        Startup startup(in.state);
        EXPECT_EQ(in.start(startup), Startup::Outcome::Failed);
        ASSERT_EQ(in.presenter.shown.size(), 1u);
        EXPECT_EQ(in.presenter.shown[0].style, 1);
        EXPECT_EQ(in.presenter.shown[0].text,
                  QStringLiteral("\r\nOpen Error:\r\n If Error Persists, You May Need To Uninstall "
                                 "And Re-Install Vellumark...\r\n...No App Data\\App\\Ini File, "
                                 "Error Copying It"));
        EXPECT_EQ(DirMissing(in.appData + QStringLiteral("/VelSetts.ini")), ENOENT);
    }
    // A short or empty settings file lies in the data directory: re-installing cannot mend it.
    for (const QByteArray& content : {QByteArray("too short"), QByteArray()}) {
        Install in;
        QDir().mkpath(in.appData);
        QFile bad(in.appData + QStringLiteral("/VelSetts.ini"));
        ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
        bad.write(content);
        bad.close();
        Startup startup(in.state);
        EXPECT_EQ(in.start(startup), Startup::Outcome::Failed);
        ASSERT_EQ(in.presenter.shown.size(), 1u);
        EXPECT_EQ(
            in.presenter.shown[0].text,
            QStringLiteral("\r\nOpen Error:\r\n The Settings File In Your Data Directory Is "
                           "Damaged:\r\n It Holds %1 Bytes Of The 1313 That Your Settings "
                           "Need.\r\n Remove It (Or Restore It From A Back-Up) And Start "
                           "Again;\r\n A Fresh One Is Then Made From The Template.\r\n...No.. ")
                    .arg(content.size()) +
                in.appData + QStringLiteral("/VelSetts.ini ..Or Error Opening Or Reading It"));
        EXPECT_EQ(*readWholeFile(bad.fileName()), content); // left for the user to decide
    }
    {
        // The application-data directory cannot be created: its parent is a file.
        Install in;
        QDir().mkpath(in.tmp.filePath(QStringLiteral("home")));
        QFile blocker(in.tmp.filePath(QStringLiteral("home/VellumarkQX")));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        Startup startup(in.state);
        EXPECT_EQ(in.start(startup), Startup::Outcome::Failed);
        ASSERT_EQ(in.presenter.shown.size(), 1u);
        EXPECT_TRUE(in.presenter.shown[0].text.endsWith(
            QStringLiteral("...") + in.appData + QStringLiteral(" Dir, or Error Creating It")));
    }
}

// Beside sets, a missing password file is not replaced by one for the default password: the
// sets were saved under another, and the unlock asks for that one.
TEST(Startup, MissingPasswordFileBesideSetsIsLeftForTheUnlock) {
    // Without sets a missing password file is made again for the default password; with a links
    // file in the store root it stays missing and passwordFileCreated is false.
    for (const bool withSets : {false, true}) {
        Install in;
        {
            Startup first(in.state);
            ASSERT_EQ(in.start(first), Startup::Outcome::Ready);
        }
        if (withSets) {
            ASSERT_TRUE(writeFileAtomic(in.appData + QStringLiteral("/Vellumark QX/VelURL.dab"),
                                        QByteArray(3584, ' '))
                            .ok());
        }
        // Only the password file is removed; the settings file and the store directory from the
        // first run remain.
        ASSERT_TRUE(QFile::remove(in.appData + QStringLiteral("/VelFil.ini")));
        AppState again;
        again.messages.setPresenter(&in.presenter);
        again.paths.appDataDir = in.appData;
        Startup second(again);
        ASSERT_EQ(second.run(in.programDir), Startup::Outcome::Ready);
        EXPECT_EQ(FileMissing(in.appData + QStringLiteral("/VelFil.ini")) == 0, !withSets);
        EXPECT_EQ(again.passwordFileCreated, !withSets);
    }
}

// A strong store (made by vellumark-cli) starts, and is not opened as a compatible one: no
// password file is made for it (its key file is what the window password opens).
TEST(Startup, AStrongStoreStartsWithoutAPasswordFile) {
    // Only a key file exists in the store directory: the start is Ready, yet no password file is
    // made.
    Install in;
    ASSERT_TRUE(QDir().mkpath(in.appData + QStringLiteral("/Vellumark QX")));
    ASSERT_TRUE(writeFileAtomic(in.appData + QStringLiteral("/Vellumark QX/VelKey.dab"),
                                QByteArray(160, 'k'))
                    .ok());
    Startup startup(in.state);
    EXPECT_EQ(in.start(startup), Startup::Outcome::Ready);
    EXPECT_NE(FileMissing(in.appData + QStringLiteral("/VelFil.ini")), 0);
    EXPECT_FALSE(in.state.passwordFileCreated);
}

// The first Startup is still alive, so the second returns AlreadyRunning and shows one message on
// its own presenter.
TEST(Startup, SecondInstanceIsRefused) {
    Install in;
    Startup first(in.state);
    ASSERT_EQ(in.start(first), Startup::Outcome::Ready);
    AppState other;
    test::ScriptedPresenter presenter;
    other.messages.setPresenter(&presenter);
    other.paths.appDataDir = in.appData;
    Startup second(other);
    EXPECT_EQ(second.run(in.programDir), Startup::Outcome::AlreadyRunning);
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_EQ(presenter.shown[0].text, QStringLiteral("\r\n\r\n\r\nRunning Multiple Instances Of"
                                                      "\r\nVellumarkQX\r\nIs Not Supported."));
}

// A run of the command-line tool that holds the store (an import waiting for its password) is
// named as the holder, not taken for a second copy of the program.
TEST(Startup, AStoreHeldByTheCommandLineToolIsNamed) {
    Install in;
    {
        Startup first(in.state);
        ASSERT_EQ(in.start(first), Startup::Outcome::Ready);
    }
    const QString csv = in.tmp.filePath(QStringLiteral("one.csv"));
    {
        QFile f(csv);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("name,url,username,password,note\nSite,https://site.example/,al,pw,\n");
    }
    // VQX_CLI_PATH holds the command-line tool's path; with --password-stdin and nothing written
    // to its input, the import waits and keeps the store held while the test runs.
    QProcess cli;
    cli.start(QStringLiteral(VQX_CLI_PATH),
              {QStringLiteral("--data-dir"), in.appData, QStringLiteral("--password-stdin"),
               QStringLiteral("import"), csv});
    ASSERT_TRUE(cli.waitForStarted());
    // It holds the lock once the lock file names it.
    const qint64 pid = cli.processId();
    const QString lock = joinPath(in.appData, kInstanceLockName);
    const auto named = [&] {
        QFile f(lock);
        return f.open(QIODevice::ReadOnly) && f.readAll().startsWith(QByteArray::number(pid));
    };
    for (int i = 0; i < 100 && !named(); ++i)
        QThread::msleep(50);
    ASSERT_TRUE(named());
    AppState other;
    test::ScriptedPresenter presenter;
    other.messages.setPresenter(&presenter);
    other.paths.appDataDir = in.appData;
    Startup second(other);
    EXPECT_EQ(second.run(in.programDir), Startup::Outcome::AlreadyRunning);
    // The tool is killed only after the second start has been refused, so the lock is held during
    // that check; waitForFinished reaps the process.
    cli.kill();
    cli.waitForFinished();
    // The message names the tool and its pid rather than the generic text about running more than
    // one instance.
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_EQ(presenter.shown[0].text,
              QStringLiteral("\r\n\r\n\r\nThe Store Is In Use By vellumark-cli (pid %1).\r\n"
                             "Start Vellumark QX Again When It Has Ended.")
                  .arg(pid));
}

// A change a killed run left behind is settled at start-up and the user is told what was done;
// one that cannot be settled (a damaged journal) is named in the window with what to do.
TEST(Startup, InterruptedChangesAreToldInTheWindow) {
    Install in;
    {
        Startup first(in.state);
        ASSERT_EQ(in.start(first), Startup::Outcome::Ready);
    }
    // Both files live under appData; the journal names the target, and the staged file sits at
    // stagedPath(target).
    const QString journal = switchJournalPath(in.appData);
    const QString target = joinPath(in.appData, QStringLiteral("VelFil.ini"));
    const auto put = [](const QString& path, const QByteArray& bytes) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    };
    // A switch decided but not carried out: its staged file is put in place.
    ASSERT_TRUE(put(stagedPath(target), QByteArray(1024, 'x')));
    // A journal with the switch header and the target path makes the start finish the switch,
    // report one file, and delete the journal.
    ASSERT_TRUE(put(journal, "VQX-SWITCH 1\nswitch\n" + target.toUtf8() + "\n"));
    {
        AppState again;
        test::ScriptedPresenter presenter;
        again.messages.setPresenter(&presenter);
        again.paths.appDataDir = in.appData;
        Startup second(again);
        EXPECT_EQ(second.run(in.programDir), Startup::Outcome::Ready);
        ASSERT_EQ(presenter.shown.size(), 1u);
        EXPECT_TRUE(presenter.shown[0].text.contains(
            QStringLiteral("It Was Settled Now:\r\n finished an interrupted change of 1 file(s)")))
            << qPrintable(presenter.shown[0].text);
        EXPECT_FALSE(QFile::exists(journal));
    }
    // A journal that is not one.
    ASSERT_TRUE(put(journal, "damaged"));
    AppState third;
    test::ScriptedPresenter presenter;
    third.messages.setPresenter(&presenter);
    third.paths.appDataDir = in.appData;
    Startup startup(third);
    EXPECT_EQ(startup.run(in.programDir), Startup::Outcome::Failed);
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_TRUE(presenter.shown[0].text.contains(QDir::toNativeSeparators(journal)))
        << qPrintable(presenter.shown[0].text);
    EXPECT_TRUE(
        presenter.shown[0].text.contains(QStringLiteral("Moved Out Of The Data Directory")));
    EXPECT_FALSE(presenter.shown[0].text.contains(QStringLiteral("Uninstall")));
}

// A restore and a back-up each cut short between their renames (a killed run): the start
// finishes both and says so in one message, naming the back-up a restore brought in and when
// that set was written; afterwards a restore takes the back-up set again.
TEST(Startup, ARestoreAndABackUpCutShortAreFinishedAndNamed) {
    Install in;
    const QString backup = in.tmp.filePath(QStringLiteral("backup"));
    ASSERT_TRUE(QDir().mkpath(backup));
    // The back-up directory is put in the template, so the first run's settings carry it.
    in.writeTemplate([&](Settings& s) { s.BackupDir = backup; });
    {
        Startup first(in.state);
        ASSERT_EQ(in.start(first), Startup::Outcome::Ready);
    }
    const auto put = [](const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    };
    const QDateTime dated(QDate(2026, 3, 4), QTime(5, 6, 7), QTimeZone::utc());
    // Each base holds the new set staged and the journal; the old data root is already moved
    // aside, so the set has none (what Restore refused as "Root Dir Missing").
    for (const auto& [base, from] :
         {std::pair{in.appData, backup}, std::pair{backup, in.appData}}) {
        ASSERT_TRUE(put(base + QStringLiteral("/.VelSet.new/Vellumark QX/VelURL.dab"), {}));
        ASSERT_TRUE(put(base + QStringLiteral("/.VelSet.new/VelFil.ini"), QByteArray(1024, 'n')));
        ASSERT_TRUE(QDir().mkpath(base + QStringLiteral("/.VelSet.old/Vellumark QX")));
        QDir(base + QStringLiteral("/Vellumark QX")).removeRecursively();
        ASSERT_TRUE(put(swapJournalPath(base),
                        "VQX-SWAP 1\nrp\nfrom " + from.toUtf8() + "\ndated " +
                            dated.toString(Qt::ISODate).toLatin1() + "\nbegun " +
                            dated.addDays(1).toString(Qt::ISODate).toLatin1() + "\n"));
    }
    // Before the start, restoreRefusal rejects the back-up directory, because its live store
    // directory has been removed.
    ASSERT_FALSE(restoreRefusal(backup).isEmpty());

    AppState again;
    test::ScriptedPresenter presenter;
    again.messages.setPresenter(&presenter);
    again.paths.appDataDir = in.appData;
    Startup second(again);
    EXPECT_EQ(second.run(in.programDir), Startup::Outcome::Ready);
    ASSERT_EQ(presenter.shown.size(), 1u);
    const QString told = presenter.shown[0].text;
    // The expected date is the local time in the system locale's short format, formatted the same
    // way the message must show it.
    const QString date = QLocale::system().toString(dated.toLocalTime(), QLocale::ShortFormat);
    // The restore into appData names its source and the date of that set; the back-up into the
    // back-up directory names appData as its source.
    EXPECT_TRUE(told.contains(QStringLiteral("finished replacing the file set in %1 with the set "
                                             "from %2 (that set dated %3;")
                                  .arg(in.appData, backup, date)))
        << qPrintable(told);
    EXPECT_TRUE(
        told.contains(QStringLiteral("finished replacing the file set in %1 with the set from %2")
                          .arg(backup, in.appData)))
        << qPrintable(told);
    // Both journals are gone, and each base's VelFil.ini now holds the staged 1024 'n' bytes.
    for (const QString& base : {in.appData, backup}) {
        EXPECT_FALSE(QFile::exists(swapJournalPath(base)));
        EXPECT_EQ(test::fileBytes(base + QStringLiteral("/VelFil.ini")), QByteArray(1024, 'n'));
    }
    EXPECT_EQ(restoreRefusal(backup), QString());
}

// With RunState 1 the template's values are kept but corrected: a missing back-up directory and a
// message-flag string of 100 zero characters are replaced.
TEST(Startup, SettingsCorrections) {
    struct Case {
        QString browserPath;
        QString expectPath;
        QString expectName;
    };
    // An absolute path in either separator style is kept even though it need not exist, and its
    // lowercased file name becomes the exe name; a bare name or an empty path is cleared and the
    // default exe name is used.
    const Case cases[] = {
        {QStringLiteral("/usr/bin/Chromium"), QStringLiteral("/usr/bin/Chromium"),
         QStringLiteral("chromium")},
        {QStringLiteral("C:\\Program Files\\Opera\\OPERA.EXE"),
         QStringLiteral("C:\\Program Files\\Opera\\OPERA.EXE"), QStringLiteral("opera.exe")},
        {QStringLiteral("firefox"), QString(), QStringLiteral("iexplore.exe")},
        {QString(), QString(), QStringLiteral("iexplore.exe")},
    };
    for (const Case& c : cases) {
        Install in;
        in.writeTemplate([&](Settings& s) {
            s.RunState = 1;
            s.BrowserPath = c.browserPath;
            s.BackupDir = QStringLiteral("/no/such/dir");
            s.MsgFlags = QString(100, QChar(0));
        });
        Startup startup(in.state);
        ASSERT_EQ(in.start(startup), Startup::Outcome::Ready);
        EXPECT_EQ(in.state.settings.BrowserPath, c.expectPath);
        EXPECT_EQ(in.state.settings.BrowserExeName, c.expectName);
        EXPECT_EQ(in.state.settings.BackupDir, QString());
        EXPECT_EQ(in.state.messages.MsgFlags, defaultMsgFlags());
    }
}

// The older product's links and password files are found; the answer to the style-3 question
// decides whether they are copied byte for byte or left out, and with "no" a fresh password file
// is made.
TEST(Startup, OlderProductImport) {
    for (const qint16 answer : {kMsgYes, kMsgNo}) {
        Install in;
        const QString older = in.tmp.filePath(QStringLiteral("home/Vellumark"));
        QDir().mkpath(older);
        ASSERT_TRUE(
            writeFileAtomic(older + QStringLiteral("/VelURL.dab"), QByteArray(3584, 'L')).ok());
        ASSERT_TRUE(
            writeFileAtomic(older + QStringLiteral("/VelFil.ini"), QByteArray(1024, 'P')).ok());
        in.presenter.answerNext(answer);
        Startup startup(in.state);
        ASSERT_EQ(in.start(startup), Startup::Outcome::Ready);
        ASSERT_EQ(in.presenter.shown.size(), 1u);
        EXPECT_EQ(in.presenter.shown[0].style, 3);
        EXPECT_TRUE(in.presenter.shown[0].text.startsWith(
            QStringLiteral("-Vellumark QX- Has Detected  An Older\r\n")));
        const auto links = readWholeFile(in.appData + QStringLiteral("/Vellumark QX/VelURL.dab"));
        const auto password = readWholeFile(in.appData + QStringLiteral("/VelFil.ini"));
        if (answer == kMsgYes) {
            EXPECT_EQ(*links, QByteArray(3584, 'L'));
            EXPECT_EQ(*password, QByteArray(1024, 'P'));
        } else {
            EXPECT_FALSE(links.ok());
            EXPECT_NE(*password, QByteArray(1024, 'P'));
        }
    }
}

// A failed import of the older version's files shows the boot message with the step text in
// force then (the one after reading the settings).
TEST(Startup, FailedOlderImportShowsTheBootMessage) {
    Install in;
    const QString older = in.tmp.filePath(QStringLiteral("home/Vellumark"));
    QDir().mkpath(older);
    ASSERT_TRUE(writeFileAtomic(older + QStringLiteral("/VelURL.dab"), QByteArray(3584, 'L')).ok());
    // Where the root links file belongs stands a directory: the copy must fail.
    ASSERT_TRUE(QDir().mkpath(in.appData + QStringLiteral("/Vellumark QX/VelURL.dab")));
    in.presenter.answerNext(kMsgYes);
    Startup startup(in.state);
    EXPECT_EQ(in.start(startup), Startup::Outcome::Failed);
    // The first message is the import question; the second is the style-1 boot message with the
    // step text used after the settings are read.
    ASSERT_EQ(in.presenter.shown.size(), 2u);
    EXPECT_EQ(in.presenter.shown[1].style, 1);
    EXPECT_EQ(in.presenter.shown[1].text,
              QStringLiteral("\r\nOpen Error:\r\n If Error Persists, You May Need To Uninstall "
                             "And Re-Install Vellumark...\r\n...After.. ") +
                  in.appData + QStringLiteral("/VelSetts.ini ..Read, Sub_Main App. Boot Error"));
}

// chooseFont keeps an installed stored font with its bold flag and raises a size of 1 to 8. When
// the stored font is missing or empty, the cases fix which installed font is taken and at what
// size, and bold is dropped. If none of those is installed, the desktop font's name and size are
// used without its bold flag.
TEST(Startup, FontChoice) {
    const FontChoice desktop{QStringLiteral("DejaVu Sans"), 10, true};
    struct Case {
        QString stored;
        float size;
        QStringList installed;
        QString name;
        float expectSize;
        bool bold;
    };
    const Case cases[] = {
        {QStringLiteral("Liberation Sans"),
         11,
         {QStringLiteral("Liberation Sans")},
         QStringLiteral("Liberation Sans"),
         11,
         true},
        {QStringLiteral("Liberation Sans"),
         1,
         {QStringLiteral("Liberation Sans")},
         QStringLiteral("Liberation Sans"),
         8,
         true},
        {QStringLiteral("Gone"),
         11,
         {QStringLiteral("Arial"), QStringLiteral("Verdana")},
         QStringLiteral("Verdana"),
         8,
         false},
        {QString(), 11, {QStringLiteral("Arial")}, QStringLiteral("Arial"), 9, false},
        {QStringLiteral("Gone"),
         11,
         {QStringLiteral("Other")},
         QStringLiteral("DejaVu Sans"),
         10,
         false},
    };
    for (const Case& c : cases) {
        const FontChoice f = chooseFont(c.stored, c.size, true, c.installed, desktop);
        EXPECT_EQ(f.name, c.name);
        EXPECT_FLOAT_EQ(f.size, c.expectSize);
        EXPECT_EQ(f.bold, c.bold);
    }
}

// The web engine's debugging port would let anyone who reaches it read every page, the filled
// passwords among them: the program clears it from its environment, keeping the other switches.
TEST(Startup, TheEnginesDebuggingSwitchesAreCleared) {
    const struct {
        const char* port;  // QTWEBENGINE_REMOTE_DEBUGGING, or null
        const char* flags; // QTWEBENGINE_CHROMIUM_FLAGS, or null
        const char* kept;  // the flags afterwards, or null when unset
    } cases[] = {
        {"9222", nullptr, nullptr},
        {"127.0.0.1:9222", "--disable-gpu", "--disable-gpu"},
        {nullptr, "--remote-debugging-port=9222 --disable-gpu", "--disable-gpu"},
        {nullptr, "--disable-gpu  --remote-debugging-pipe --remote-allow-origins=*",
         "--disable-gpu"},
        {nullptr, "--auto-open-devtools-for-tabs", nullptr},
        {nullptr, "--disable-gpu --lang=de", "--disable-gpu --lang=de"},
    };
    // The caller's environment is saved first; hadFlags tells an unset flags variable apart from
    // one set to an empty value.
    const QByteArray oldPort = qgetenv("QTWEBENGINE_REMOTE_DEBUGGING");
    const QByteArray oldFlags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    const bool hadFlags = qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS");
    // For every case the port variable must be gone; only switches tied to debugging are removed
    // from the flags, and the flags variable is unset when nothing is left. For example
    // "--disable-gpu  --remote-debugging-pipe --remote-allow-origins=*" keeps only
    // "--disable-gpu", with the double blank gone.
    for (const auto& c : cases) {
        qunsetenv("QTWEBENGINE_REMOTE_DEBUGGING");
        qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        if (c.port)
            qputenv("QTWEBENGINE_REMOTE_DEBUGGING", c.port);
        if (c.flags)
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", c.flags);
        vqx::clearEngineDebugging();
        EXPECT_FALSE(qEnvironmentVariableIsSet("QTWEBENGINE_REMOTE_DEBUGGING")) << c.flags;
        EXPECT_EQ(qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"), c.kept != nullptr)
            << c.flags;
        if (c.kept) {
            EXPECT_EQ(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), QByteArray(c.kept));
        }
    }
    // Puts back the variables saved above, so later tests in the same process see the environment
    // they started with.
    qunsetenv("QTWEBENGINE_REMOTE_DEBUGGING");
    if (!oldPort.isEmpty())
        qputenv("QTWEBENGINE_REMOTE_DEBUGGING", oldPort);
    if (hadFlags)
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", oldFlags);
    else
        qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
}
