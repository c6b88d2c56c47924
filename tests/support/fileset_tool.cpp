// Runs one whole-set operation of the core on real directories, for the kill tests:
//   vqx-fileset-tool backup|restore|undo APPDATA BACKUPDIR
//   vqx-fileset-tool settle DIR      finishes or removes a replacement left in DIR
//   vqx-fileset-tool reset APPDATA [fast]
//                                    resets the window password; prints the folder of the old
//                                    files (fast: a strong store's new key file with the
//                                    cheapest derivation)
//   vqx-fileset-tool start PROGDIR APPDATA
//                                    the program's start-up on APPDATA (PROGDIR gets a template
//                                    settings file when it has none)

#include "app/AppState.h"
#include "app/PasswordChange.h"
#include "app/Startup.h"
#include "backup/BackupOps.h"
#include "base/SettingsRecord.h"
#include "fs/SetSwap.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QString>

#include <cstdio>
#include <sodium.h>

namespace {

vqx::Status start(const QString& programDir, const QString& appData) {
    using namespace vqx;
    const QString templateFile = QDir(programDir).filePath(QStringLiteral("VelSetts.ini"));
    if (!QFileInfo::exists(templateFile)) {
        Settings s;
        s.RunState = -1;
        s.MsgFlags = defaultMsgFlags();
        if (!QDir().mkpath(programDir))
            return Status::failure(QStringLiteral("cannot make ") + programDir);
        if (const Status w = s.writeFile(templateFile); !w)
            return w;
    }
    AppState state;
    state.paths.appDataDir = appData;
    Startup startup(state);
    if (startup.run(programDir) != Startup::Outcome::Ready)
        return Status::failure(QStringLiteral("start-up failed at: ") + startup.stepText());
    return {};
}

} // namespace

int main(int argc, char** argv) {
    using namespace vqx;
    if (argc < 3)
        return 2;
    const QString op = QString::fromLocal8Bit(argv[1]);
    const QString first = QString::fromLocal8Bit(argv[2]);
    const QString second = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    Status s;
    QString done;
    if (op == QLatin1String("backup")) {
        s = backUpStore(first, second);
    } else if (op == QLatin1String("restore")) {
        s = restoreStore(first, second);
    } else if (op == QLatin1String("undo")) {
        s = undoRestore(first);
    } else if (op == QLatin1String("settle")) {
        s = completePendingSwap(first, &done);
    } else if (op == QLatin1String("reset")) {
        AppState state;
        state.paths = AppPaths::forAppData(QString(), first);
        if (second == QLatin1String("fast"))
            state.newKeyCost = KdfParams{crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};
        const Result<QString> kept = resetWindowPassword(state, QDateTime::currentDateTime());
        if (kept)
            std::printf("%s\n", qPrintable(*kept));
        else
            s = Status::failure(kept.error());
    } else if (op == QLatin1String("start")) {
        s = start(first, second);
    } else {
        return 2;
    }
    if (!done.isEmpty())
        std::fprintf(stderr, "%s\n", qPrintable(done));
    if (!s) {
        std::fprintf(stderr, "%s\n", qPrintable(s.error()));
        return 1;
    }
    return 0;
}
