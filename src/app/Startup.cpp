#include "app/Startup.h"

#include "app/StoredSets.h"
#include "backup/Settle.h"
#include "base/Module1.h"
#include "base/OleDate.h"
#include "base/PasswordRecord.h"
#include "fs/FileIo.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <utility>

namespace vqx {

bool debuggerAttached() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray& line : lines)
        if (line.startsWith("TracerPid:"))
            return line.mid(10).trimmed().toLongLong() != 0;
    return false;
}

FontChoice chooseFont(const QString& storedName, float storedSize, bool storedBold,
                      const QStringList& installed, const FontChoice& desktopDefault) {
    auto has = [&](const QString& name) {
        return !name.isEmpty() && installed.contains(name, Qt::CaseInsensitive);
    };
    if (has(storedName))
        return {storedName, storedSize < 2 ? 8.0f : storedSize, storedBold};
    const FontChoice fallbacks[] = {{QStringLiteral("Verdana"), 8, false},
                                    {QStringLiteral("Arial"), 9, false},
                                    {QStringLiteral("MS Sans Serif"), 8, false}};
    for (const FontChoice& f : fallbacks)
        if (has(f.name))
            return f;
    FontChoice d = desktopDefault;
    d.bold = false;
    return d;
}

void applyFirstRunDefaults(Settings& s, const QDateTime& now) {
    s.StartState = 0;
    const double longAgo = toOleDate(now.addYears(-30));
    s.BackupDir.clear();
    s.HideUsernames = 0;
    s.PassDeleteTime = longAgo;
    s.LastRun = longAgo;
    s.NoPasswordPrompt = 0;
    s.RememberedPassword = kRememberedPlaceholder;
}

QString Startup::bootMessage(const QString& stepText, const QStringList& advice) {
    QStringList lines = {QString(), QStringLiteral("Open Error:")};
    if (advice.isEmpty())
        lines << QStringLiteral(" If Error Persists, You May Need To Uninstall And "
                                "Re-Install Vellumark...");
    else
        lines << advice;
    lines << QStringLiteral("...") + stepText;
    return lines.join(QStringLiteral("\r\n"));
}

QStringList Startup::settingsFileAdvice(qint64 size, const QString& readError) {
    if (size >= 0 && size < Settings::kSize)
        return {QStringLiteral(" The Settings File In Your Data Directory Is Damaged:"),
                QStringLiteral(" It Holds %1 Bytes Of The %2 That Your Settings Need.")
                    .arg(size)
                    .arg(Settings::kSize),
                QStringLiteral(" Remove It (Or Restore It From A Back-Up) And Start Again;"),
                QStringLiteral(" A Fresh One Is Then Made From The Template.")};
    return {QStringLiteral(" The Settings File In Your Data Directory Cannot Be Read:"),
            QStringLiteral(" ") + readError,
            QStringLiteral(" Check Its Owner And Permissions, Or Remove It So That"),
            QStringLiteral(" A Fresh One Is Made From The Template.")};
}

QString Startup::instanceMessage() {
    return msgLines({QString(), QString(), QString(),
                     QStringLiteral("Running Multiple Instances Of"), kAppDataName,
                     QStringLiteral("Is Not Supported.")});
}

QStringList Startup::settleAdvice(const QString& error) {
    return {QStringLiteral(" An Interrupted Change Of Your Files Cannot Be Finished:"),
            QStringLiteral(" ") + error,
            QStringLiteral(" Nothing Else Was Changed. Fix What Is Named Above (Free"),
            QStringLiteral(" Disk Space, Permissions) And Start Again. A Damaged Journal"),
            QStringLiteral(" Can Be Moved Out Of The Data Directory (Keep A Copy) First.")};
}

QString Startup::cliHoldsStoreMessage(qint64 pid) {
    return msgLines({QString(), QString(), QString(),
                     QStringLiteral("The Store Is In Use By vellumark-cli (pid %1).").arg(pid),
                     QStringLiteral("Start Vellumark QX Again When It Has Ended.")});
}

Startup::Outcome Startup::fail(const QString& detail, const QStringList& advice) {
    tellSettled(); // what was settled before this failure is told first
    if (!detail.isEmpty())
        qWarning("start-up: %s", qPrintable(detail));
    state_.messages.ShowMsgWind(MsgStyle::Okay, bootMessage(stepText_, advice), 0);
    return Outcome::Failed;
}

bool Startup::makeDir(const QString& dir) {
    step(dir + QStringLiteral(" Dir, or Error Creating It"));
    const Status s = makeOwnerDir(dir);
    if (!s)
        fail(s.error());
    return s.ok();
}

Startup::Outcome Startup::run(const QString& programDir) {
#ifdef VQX_ANTIDEBUG
    if (debuggerAttached())
        return Outcome::DebuggerAttached;
#endif
    const QString appData =
        state_.paths.appDataDir.isEmpty() ? AppPaths::defaultAppDataDir() : state_.paths.appDataDir;
    state_.paths = AppPaths::forAppData(programDir, appData);

    // One instance per data directory: a lock file inside it, where no other user can take
    // the name first; a lock left by a process that has ended counts as free. When the
    // directory cannot be made, the step that creates it below reports the failure.
    if (makeOwnerDir(appData)) {
        instanceLock_ = std::make_unique<QLockFile>(joinPath(appData, kInstanceLockName));
        instanceLock_->setStaleLockTime(0);
        if (!tryStoreLock(*instanceLock_)) {
            if (instanceLock_->error() == QLockFile::LockFailedError) {
                // The command-line tool takes the same lock while it changes the store: the user
                // is told which program holds it, not that the program runs twice.
                qint64 pid = 0;
                QString host;
                QString holder;
                const bool cli = instanceLock_->getLockInfo(&pid, &host, &holder) &&
                                 holder.startsWith(QLatin1String("vellumark-cli"));
                state_.messages.ShowMsgWind(MsgStyle::Okay,
                                            cli ? cliHoldsStoreMessage(pid) : instanceMessage(), 0);
                return Outcome::AlreadyRunning;
            }
            // Not another instance: the lock file itself cannot be made (a full disk, a
            // directory that refuses writes).
            step(QStringLiteral("App Start-Up, Error Creating The Lock File ") +
                 joinPath(appData, kInstanceLockName));
            return fail(instanceLock_->error() == QLockFile::PermissionError
                            ? QStringLiteral("permission denied")
                            : QStringLiteral("the lock file cannot be written"));
        }
        // What a killed process left half done is finished or undone before anything of the
        // store is read.
        step(
            QStringLiteral("App Start-Up, Error Finishing An Interrupted Change Of The Files In ") +
            appData);
        if (const Status s = settleInterruptedChanges(state_.paths, recovered_); !s)
            return fail(s.error(), settleAdvice(s.error()));
    }

    step(QStringLiteral("Error Operating System Version"));
    if (GetWinDir().isEmpty())
        return fail({});

    step(QStringLiteral("App Start-Up, Error Geting Your XP-NT User Dir"));
    if (appData.isEmpty())
        return fail({});

    step(QStringLiteral(
        "App Start-Up, Error Accessing Or Creating App Data Sub-Dirs In XP-NT User Dir"));
    if (!makeDir(state_.paths.appDataDir) || !makeDir(state_.paths.dataRoot))
        return Outcome::Failed;

    step(QStringLiteral("No App Data\\App\\Ini File, Error Copying It"));
    if (FileMissing(state_.paths.templateSettingsFile) != 0)
        return fail(QStringLiteral("no template ") + state_.paths.templateSettingsFile);
    if (FileMissing(state_.paths.settingsFile) != 0) {
        const Status s = copyFileAtomic(state_.paths.templateSettingsFile,
                                        state_.paths.settingsFile, Links::Follow);
        if (!s)
            return fail(s.error());
    }

    step(QStringLiteral("No.. ") + state_.paths.settingsFile +
         QStringLiteral(" ..Or Error Opening Or Reading It"));
    auto settings = Settings::readFile(state_.paths.settingsFile);
    if (!settings) {
        const QFileInfo info(state_.paths.settingsFile);
        return fail(settings.error(),
                    settingsFileAdvice(info.isFile() ? info.size() : -1, settings.error()));
    }
    state_.settings = std::move(settings).value();
    readSettings();

    step(QStringLiteral("After.. ") + state_.paths.settingsFile +
         QStringLiteral(" ..Read, Sub_Main App. Boot Error"));
    Settings& s = state_.settings;
    s.BackupDir = usableBackupDir(s.BackupDir);
    // A back-up killed between its renames: finished, or the restore would find no set there.
    // It is not the store, so a failure is told and the start goes on.
    if (const Status settled = settleBackupSet(s.BackupDir, recovered_); !settled)
        unsettled_ << settled.error();
    tellSettled();

    // Beside sets saved under some earlier password, a default password would show them as
    // garbage: the file is left missing and the unlock asks for that password instead.
    // A store in the strong form (its key file in the data root, not empty) has no
    // password file: one made here would open it as a compatible store, and its quick check
    // would let the password be guessed without the key derivation's cost.
    const QFileInfo key(joinPath(state_.paths.dataRoot, kKeyFileName));
    const bool strong = key.isSymLink() || (key.exists() && !(key.isFile() && key.size() == 0));
    if (!strong && FileMissing(state_.paths.passwordFile) != 0 &&
        !storeHasSets(state_.paths.dataRoot)) {
        CryptSession session(state_.crypt);
        const auto record =
            PasswordRecord::make(state_.crypt, state_.defaultPassword, kDefaultCheckValue);
        const Status w = record.writeFile(state_.paths.passwordFile);
        if (!w)
            return fail(w.error());
        state_.passwordFileCreated = true;
    }

    if (s.RunState < 0) {
        firstRun();
        if (!state_.settings.writeFile(state_.paths.settingsFile).ok())
            return fail(QStringLiteral("cannot write settings"));
        applyFirstRunDefaults(s, QDateTime::currentDateTime());
        // A failure here shows the step text still in force (the settings step's).
        if (const Status imported = offerOlderImport(); !imported)
            return fail(imported.error());
    }
    s.RunState = 1; // later writes mark the store as run before
    state_.TrayIcon = s.TrayIconNext;
    state_.messages.MsgFlags = s.MsgFlags;
    return Outcome::Ready;
}

void Startup::tellSettled() {
    const QStringList recovered = std::exchange(recovered_, {});
    const QStringList unsettled = std::exchange(unsettled_, {});
    for (const QString& line : recovered)
        qInfo("start-up: %s", qPrintable(line));
    for (const QString& line : unsettled)
        qWarning("start-up: %s", qPrintable(line));
    if (recovered.isEmpty() && unsettled.isEmpty())
        return;
    // The user hears what was finished or undone for them, in the window.
    QStringList lines = {QString(), QStringLiteral("An Earlier Run Ended In The Middle Of "
                                                   "A Change Of Your Files;")};
    if (!recovered.isEmpty()) {
        lines << QStringLiteral("It Was Settled Now:");
        for (const QString& line : recovered)
            lines << QStringLiteral(" ") + line;
    }
    if (!unsettled.isEmpty()) {
        lines << QStringLiteral("This Could Not Be Settled (Restore Waits For It):");
        for (const QString& line : unsettled)
            lines << QStringLiteral(" ") + line;
    }
    state_.messages.ShowMsgWind(MsgStyle::Okay, lines.join(QStringLiteral("\r\n")), 0);
}

void Startup::readSettings() {
    Settings& s = state_.settings;
    // The stored browser: the program name is the last part of the path. Windows paths were
    // case-insensitive and stored lower-cased; here only the name is compared lower-cased.
    if (!s.BrowserPath.isEmpty()) {
        const qsizetype cut = std::max(s.BrowserPath.lastIndexOf(QLatin1Char('/')),
                                       s.BrowserPath.lastIndexOf(QLatin1Char('\\')));
        if (cut < 0) {
            s.BrowserPath.clear();
            s.BrowserExeName = QStringLiteral("iexplore.exe");
        } else {
            s.BrowserExeName = s.BrowserPath.mid(cut + 1).toLower();
        }
    } else {
        s.BrowserExeName = QStringLiteral("iexplore.exe");
    }
    if (s.MsgFlags.contains(QChar(0)) || s.MsgFlags.size() != 100)
        s.MsgFlags = defaultMsgFlags();
}

void Startup::firstRun() {
    // The record goes back at once marked as run, the rest of the defaults at the next write.
    state_.settings.RunState = 0;
}

Status Startup::offerOlderImport() {
    const QString parent = QFileInfo(state_.paths.appDataDir).absolutePath();
    const QString older = joinPath(parent, QStringLiteral("Vellumark"));
    const QString olderLinks = joinPath(older, kLinksFileName);
    if (DirMissing(older) != 0 || FileMissing(olderLinks) != 0)
        return {};
    const QString question =
        msgLines({QStringLiteral("-Vellumark QX- Has Detected  An Older"),
                  QStringLiteral("Version Of -Vellumark- On Your Computer."),
                  QStringLiteral("Your Links File And Window Password Can Be"),
                  QStringLiteral("Imported (copied) Into -Vellumark QX-."),
                  QStringLiteral("If This Is The First Time That You Have Run"),
                  QStringLiteral("-Vellumark QX- And You Know Your Old"),
                  QStringLiteral("Window Password, Then, Yes Is Recommended.")});
    if (state_.messages.ShowMsgWind(MsgStyle::YesNo, question, 0) != kMsgYes)
        return {};
    if (Status s = copyFileAtomic(olderLinks, state_.paths.rootLinksFile); !s)
        return s;
    const QString olderPassword = joinPath(older, kPasswordFileName);
    if (FileMissing(olderPassword) == 0)
        return copyFileAtomic(olderPassword, state_.paths.passwordFile);
    return {};
}

} // namespace vqx
