// Resetting a forgotten window password keeps the old files recoverable.

#include "StoreFixtures.h"

#include "app/AppState.h"
#include "app/PasswordChange.h"
#include "app/Unlock.h"
#include "backup/PasswordReset.h"
#include "backup/Settle.h"
#include "base/OleDate.h"
#include "base/PasswordRecord.h"
#include "cli/StoreLock.h"
#include "fs/FileIo.h"
#include "store/FolderList.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vqx;

namespace {

struct StoreDir {
    QTemporaryDir tmp;
    AppState state;
    StoreDir() {
        state.paths = AppPaths::forAppData(tmp.path(), tmp.filePath(QStringLiteral("data")));
        EXPECT_TRUE(makeOwnerDir(joinPath(state.paths.dataRoot, QStringLiteral("Banks"))).ok());
        CryptSession session(state.crypt);
        EXPECT_TRUE(
            PasswordRecord::make(state.crypt, QStringLiteral("forgotten"), QStringLiteral("0"))
                .writeFile(state.paths.passwordFile)
                .ok());
        test::putFile(linksFilePath(state.paths.dataRoot), QByteArray(LinksRecord::kSize, 'r'));
    }
    QByteArray kept(const QString& dir, const QString& rel) const {
        return test::fileBytes(joinPath(dir, rel));
    }
};

} // namespace

TEST(PasswordReset, TheOldFilesMoveIntoADatedFolderAndTheDefaultPasswordIsWritten) {
    StoreDir s;
    const QByteArray oldPasswordFile = test::fileBytes(s.state.paths.passwordFile);
    const QDateTime now(QDate(2026, 3, 4), QTime(5, 6, 7));
    const auto first = resetWindowPassword(s.state, now);
    ASSERT_TRUE(first.ok()) << first.error().toStdString();
    EXPECT_EQ(QFileInfo(*first).fileName(), QStringLiteral("Password Reset 2026-03-04 05.06.07"));
    EXPECT_EQ(s.kept(*first, kPasswordFileName), oldPasswordFile);
    EXPECT_EQ(s.kept(*first, QStringLiteral("Vellumark QX/VelURL.dab")),
              QByteArray(LinksRecord::kSize, 'r'));
    EXPECT_TRUE(QFileInfo(joinPath(*first, QStringLiteral("Vellumark QX/Banks"))).isDir());
    EXPECT_TRUE(defaultPasswordInForce(s.state));
    EXPECT_TRUE(QDir(s.state.paths.dataRoot).isEmpty());
    EXPECT_EQ(fromOleDate(s.state.settings.PassDeleteTime), now);

    // A second reset in the same second gets a folder of its own; the first one stays.
    const auto second = resetWindowPassword(s.state, now);
    ASSERT_TRUE(second.ok());
    EXPECT_NE(*second, *first);
    EXPECT_EQ(s.kept(*first, kPasswordFileName), oldPasswordFile);
}

TEST(PasswordReset, WithoutAPasswordFileTheTimeIsStillRecorded) {
    StoreDir s;
    QFile::remove(s.state.paths.passwordFile);
    const QDateTime now = QDateTime::currentDateTime();
    ASSERT_TRUE(resetWindowPassword(s.state, now).ok());
    EXPECT_TRUE(defaultPasswordInForce(s.state));
    EXPECT_GT(s.state.settings.PassDeleteTime, 0);
}

TEST(PasswordReset, AFullDiskFailsBeforeAnythingMoves) {
    StoreDir s;
    const QByteArray oldPasswordFile = test::fileBytes(s.state.paths.passwordFile);
    Result<QString> r = QString();
    {
        test::FileSizeLimit full(100); // less than a password record
        r = resetWindowPassword(s.state, QDateTime::currentDateTime());
    }
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.error().contains(QStringLiteral("File too large"))) << r.error().toStdString();
    EXPECT_TRUE(QDir(s.state.paths.appDataDir)
                    .entryList({QStringLiteral("Password Reset *")}, QDir::Dirs)
                    .isEmpty());
    EXPECT_EQ(test::fileBytes(s.state.paths.passwordFile), oldPasswordFile);
    EXPECT_EQ(test::fileBytes(linksFilePath(s.state.paths.dataRoot)),
              QByteArray(LinksRecord::kSize, 'r'));
    EXPECT_EQ(s.state.settings.PassDeleteTime, 0);
}

// A reset killed with only the data root moved is put back; killed with both old files moved,
// it is finished.
TEST(PasswordReset, AnInterruptedResetIsSettledByTheNextStart) {
    StoreDir s;
    const QByteArray oldPasswordFile = test::fileBytes(s.state.paths.passwordFile);
    const QDateTime now(QDate(2026, 3, 4), QTime(5, 6, 7));
    const auto kept = resetWindowPassword(s.state, now);
    ASSERT_TRUE(kept.ok());
    const QString keptRoot = joinPath(*kept, kDataRootName);
    const QString keptFile = joinPath(*kept, kPasswordFileName);
    const QString staged = stagedPath(keptFile);

    // Back to the moment before the new password file went into place.
    ASSERT_TRUE(QDir().rename(s.state.paths.passwordFile, staged));
    ASSERT_TRUE(QDir().rmdir(s.state.paths.dataRoot));
    // Seen by every run that settles the store before it reads (vellumark-cli included).
    EXPECT_TRUE(interruptedChangePending(s.state.paths));
    QString done;
    ASSERT_TRUE(completePendingReset(s.state.paths, &done).ok());
    EXPECT_FALSE(interruptedChangePending(s.state.paths));
    EXPECT_TRUE(done.contains(QStringLiteral("finished"))) << done.toStdString();
    EXPECT_TRUE(defaultPasswordInForce(s.state));
    EXPECT_TRUE(QFileInfo(s.state.paths.dataRoot).isDir());
    EXPECT_EQ(test::fileBytes(keptFile), oldPasswordFile);

    // Back to the moment after the data root moved: the password file is still the old one.
    ASSERT_TRUE(QFile::remove(s.state.paths.passwordFile));
    ASSERT_TRUE(QDir().rmdir(s.state.paths.dataRoot));
    ASSERT_TRUE(QDir().rename(keptFile, s.state.paths.passwordFile));
    test::putFile(staged, QByteArray("new"));
    EXPECT_TRUE(interruptedChangePending(s.state.paths));
    done.clear();
    ASSERT_TRUE(completePendingReset(s.state.paths, &done).ok());
    EXPECT_TRUE(done.contains(QStringLiteral("undid"))) << done.toStdString();
    EXPECT_EQ(test::fileBytes(s.state.paths.passwordFile), oldPasswordFile);
    EXPECT_EQ(test::fileBytes(linksFilePath(s.state.paths.dataRoot)),
              QByteArray(LinksRecord::kSize, 'r'));
    EXPECT_FALSE(QFileInfo::exists(*kept));

    // A finished reset is left as it is.
    const auto again = resetWindowPassword(s.state, now);
    ASSERT_TRUE(again.ok());
    done.clear();
    ASSERT_TRUE(completePendingReset(s.state.paths, &done).ok());
    EXPECT_TRUE(done.isEmpty());
    EXPECT_EQ(test::fileBytes(joinPath(*again, kPasswordFileName)), oldPasswordFile);
}

// vellumark-cli settles a reset cut short before it reads the store, as the program's start does.
TEST(PasswordReset, TheCommandLineSettlesAnInterruptedResetBeforeReading) {
    StoreDir s;
    const QByteArray oldPasswordFile = test::fileBytes(s.state.paths.passwordFile);
    const auto kept = resetWindowPassword(s.state, QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)));
    ASSERT_TRUE(kept.ok());
    const QString keptFile = joinPath(*kept, kPasswordFileName);
    // Killed with only the data root moved: the old password file is still in place.
    ASSERT_TRUE(QDir().rename(s.state.paths.passwordFile, stagedPath(keptFile)));
    ASSERT_TRUE(QDir().rename(keptFile, s.state.paths.passwordFile));
    ASSERT_TRUE(QDir().rmdir(s.state.paths.dataRoot));
    ASSERT_TRUE(interruptedChangePending(s.state.paths));
    ASSERT_FALSE(cli::settleStore(s.state.paths).has_value());
    EXPECT_FALSE(interruptedChangePending(s.state.paths));
    EXPECT_EQ(test::fileBytes(s.state.paths.passwordFile), oldPasswordFile);
    EXPECT_EQ(test::fileBytes(linksFilePath(s.state.paths.dataRoot)),
              QByteArray(LinksRecord::kSize, 'r'));
    EXPECT_FALSE(QFileInfo::exists(*kept));
}
