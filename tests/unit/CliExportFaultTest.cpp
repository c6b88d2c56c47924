// The command-line export against what else happens to the store: the window changing the
// password while the export reads, the export itself killed while it writes, and the leftovers
// of killed writers, which the next settle removes.

#include "StoreFixtures.h"

#include "backup/Reencrypt.h"
#include "backup/Settle.h"
#include "base/PasswordRecord.h"
#include "crypto/ModCrypt.h"
#include "fs/FileIo.h"
#include "fs/Paths.h"
#include "ops/Import.h"
#include "ops/OpenStore.h"
#include "store/FolderList.h"
#include "store/Store.h"
#include "transfer/Formats.h"

#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace vqx;
using vqx::test::fileBytes;
using vqx::test::putFile;

namespace {

const QString kFirst = QStringLiteral("First Secret");
const QString kSecond = QStringLiteral("Second Secret");

// Enough sets that an export takes a while to read them.
constexpr int kFolders = 20;
constexpr int kSetsPerFolder = 1000;

QString passwordOf(int folder, int n) {
    return QStringLiteral("pw-%1-%2").arg(folder).arg(n);
}

struct StoreOnDisk {
    QTemporaryDir tmp;
    AppPaths paths;
    ModCrypt crypt;
    QString output;

    StoreOnDisk() {
        paths = AppPaths::forAppData(QString(), tmp.filePath(QStringLiteral("app")));
        output = tmp.filePath(QStringLiteral("export.json"));
        EXPECT_TRUE(makeOwnerDir(paths.appDataDir).ok());
        {
            CryptSession session(crypt);
            EXPECT_TRUE(PasswordRecord::make(crypt, kFirst, QStringLiteral("123456789"))
                            .writeFile(paths.passwordFile)
                            .ok());
        }
        transfer::TransferData data;
        for (int f = 0; f < kFolders; ++f)
            for (int n = 0; n < kSetsPerFolder; ++n) {
                transfer::TransferSet s;
                s.folder = {QStringLiteral("F%1").arg(f)};
                s.title = QStringLiteral("Site %1-%2").arg(f).arg(n);
                s.url = QStringLiteral("https://site%1-%2.example/").arg(f).arg(n);
                s.username = QStringLiteral("user%1").arg(n);
                s.password = passwordOf(f, n);
                s.method = 1;
                data.sets.push_back(s);
            }
        vqx::Store store(paths, kFirst);
        const ops::ImportOutcome made = ops::importSets(store, {}, data);
        EXPECT_TRUE(made.error.isEmpty()) << qPrintable(made.error);
    }

    // A real run of vellumark-cli export, the password on its standard input.
    void startExport(QProcess& cli, const QString& password, bool toFile) const {
        QStringList args = {QStringLiteral("--data-dir"),       paths.appDataDir,
                            QStringLiteral("--password-stdin"), QStringLiteral("export"),
                            QStringLiteral("--format"),         QStringLiteral("json")};
        if (toFile)
            args << QStringLiteral("--output") << output;
        cli.start(QStringLiteral(VQX_CLI_PATH), args);
        ASSERT_TRUE(cli.waitForStarted());
        cli.write((password + QLatin1Char('\n')).toUtf8());
        ASSERT_TRUE(cli.waitForBytesWritten(10000));
        cli.closeWriteChannel();
    }

    // True once the export is writing its new file (it reads the store as it writes).
    bool exportUnderWay() const { return QFileInfo(stagedPath(output)).size() > 0; }
};

// Every exported set's password is the one it was stored with; "" when so, else what is wrong.
QString wrongSets(const QByteArray& exported) {
    const transfer::ImportParse parsed =
        transfer::parseImport(exported, QStringLiteral("export.json"));
    if (!parsed.ok())
        return parsed.error;
    if (parsed.data.sets.size() != size_t(kFolders * kSetsPerFolder))
        return QStringLiteral("%1 sets").arg(parsed.data.sets.size());
    int wrong = 0;
    for (const transfer::TransferSet& s : parsed.data.sets) {
        const int f = s.folder.value(0).mid(1).toInt();
        const int n = s.title.section(QLatin1Char('-'), 1).toInt();
        if (s.password != passwordOf(f, n))
            ++wrong;
    }
    return wrong == 0 ? QString() : QStringLiteral("%1 sets with a wrong password").arg(wrong);
}

// The window's password change: every links file re-encrypted beside its original; `between`
// runs just before the new files are switched into place. The store's lock is held, as the
// running window holds it: the export reads without it.
Status changePassword(StoreOnDisk& s, const QString& from, const QString& to,
                      const std::function<void()>& between) {
    QLockFile lock(joinPath(s.paths.appDataDir, kInstanceLockName));
    if (!lock.tryLock(0))
        return Status::failure(QStringLiteral("the store's lock is taken"));
    StoreReencryption change(s.paths.appDataDir, switchJournalPath(s.paths.appDataDir));
    Status st = change.start(s.crypt, from, to);
    while (st && !change.finished())
        st = change.step();
    if (!st)
        return st;
    between();
    return change.commit();
}

} // namespace

// The window changes the password while an export reads the store: the export either fails
// (non-zero, and no file left with --output) or is right; never wrong sets with exit 0.
TEST(CliExportFaults, AnExportRacingAPasswordChangeFailsOrIsRight) {
    for (const bool toFile : {true, false}) {
        SCOPED_TRACE(toFile ? "--output" : "standard output");
        StoreOnDisk s;
        QProcess cli;
        bool overlapped = false;
        const Status changed = changePassword(s, kFirst, kSecond, [&] {
            s.startExport(cli, kFirst, toFile);
            // The new files go into place while the export is reading.
            for (int i = 0; i < 2000 && cli.state() == QProcess::Running; ++i) {
                if (toFile ? s.exportUnderWay()
                           : cli.bytesAvailable() > 0 || cli.waitForReadyRead(5))
                    break;
                QThread::msleep(1);
            }
            overlapped = cli.state() == QProcess::Running;
        });
        ASSERT_TRUE(changed.ok()) << qPrintable(changed.error());
        ASSERT_TRUE(overlapped) << "the export ended before the change; the store is too small";
        ASSERT_TRUE(cli.waitForFinished(120000));
        const QByteArray out = toFile ? fileBytes(s.output) : cli.readAllStandardOutput();
        const QString err = QString::fromUtf8(cli.readAllStandardError());
        if (cli.exitStatus() == QProcess::NormalExit && cli.exitCode() == 0) {
            EXPECT_EQ(wrongSets(out), QString()) << "exit 0 with: " << qPrintable(err);
        } else {
            // Told why: the password changed under it.
            EXPECT_TRUE(err.contains(QStringLiteral("window password"))) << qPrintable(err);
            if (toFile) {
                EXPECT_FALSE(QFileInfo::exists(s.output));
                EXPECT_FALSE(QFileInfo::exists(stagedPath(s.output)));
            }
        }

        // Run again once the change is over: the whole store, right, under the new password.
        QProcess again;
        s.startExport(again, kSecond, toFile);
        ASSERT_TRUE(again.waitForFinished(120000));
        EXPECT_EQ(again.exitCode(), 0) << again.readAllStandardError().constData();
        EXPECT_EQ(wrongSets(toFile ? fileBytes(s.output) : again.readAllStandardOutput()),
                  QString());
    }
}

// An export to a file ended part-way leaves its clear text in ".NAME.new" only until the next
// export to that file, which removes it before it even asks for the password; a signal that
// can be caught removes it at once.
TEST(CliExportFaults, AnInterruptedExportLeavesNoClearText) {
    for (const int sig : {SIGKILL, SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        StoreOnDisk s;
        QProcess cli;
        s.startExport(cli, kFirst, true);
        for (int i = 0; i < 20000 && !s.exportUnderWay() && cli.state() == QProcess::Running; ++i)
            QThread::usleep(200);
        ASSERT_TRUE(s.exportUnderWay()) << "the export ended before it could be stopped";
        ASSERT_EQ(::kill(pid_t(cli.processId()), sig), 0);
        ASSERT_TRUE(cli.waitForFinished(30000));
        EXPECT_EQ(cli.exitStatus(), QProcess::CrashExit);
        EXPECT_FALSE(QFileInfo::exists(s.output));
        if (sig != SIGKILL) {
            EXPECT_FALSE(QFileInfo::exists(stagedPath(s.output)));
            continue;
        }
        ASSERT_TRUE(QFileInfo::exists(stagedPath(s.output))); // what a kill leaves
        QProcess next;
        s.startExport(next, QStringLiteral("not the password"), true);
        ASSERT_TRUE(next.waitForFinished(30000));
        EXPECT_EQ(next.exitCode(), 2);
        EXPECT_FALSE(QFileInfo::exists(stagedPath(s.output)));
        EXPECT_FALSE(QFileInfo::exists(s.output));
    }
}

// A writer killed before its rename leaves ".NAME.new" beside the store's file; the next settle
// (at start-up, and in every vellumark-cli run that holds the lock) removes it, and nothing else.
TEST(CliExportFaults, AKilledWritersNewFilesAreSweptBySettling) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const AppPaths paths = AppPaths::forAppData(QString(), tmp.filePath(QStringLiteral("app")));
    const QString folder = joinPath(paths.dataRoot, QStringLiteral("Shops"));
    ASSERT_TRUE(makeOwnerDir(folder).ok());
    const QString links = linksFilePath(folder);
    ASSERT_TRUE(putFile(links, QByteArray(3584, 'L')) && putFile(paths.passwordFile, "pass"));
    const QString other = joinPath(folder, QStringLiteral(".notes.txt.new")); // not ours
    ASSERT_TRUE(putFile(other, "keep"));
    for (const QString& target : {links, paths.passwordFile}) {
        const pid_t child = ::fork();
        if (child == 0) {
            (void)writeFileAtomicWith(target, [](QIODevice& device) {
                (void)writeAll(device, QByteArray(1000, 'n'));
                ::kill(::getpid(), SIGKILL);
                return Status();
            });
            ::_exit(1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        ASSERT_TRUE(QFileInfo::exists(stagedPath(target)));
    }
    QStringList done;
    ASSERT_TRUE(settleInterruptedChanges(paths, done).ok());
    EXPECT_FALSE(QFileInfo::exists(stagedPath(links)));
    EXPECT_FALSE(QFileInfo::exists(stagedPath(paths.passwordFile)));
    EXPECT_EQ(fileBytes(links), QByteArray(3584, 'L'));
    EXPECT_EQ(fileBytes(paths.passwordFile), "pass");
    EXPECT_EQ(fileBytes(other), "keep");
}
