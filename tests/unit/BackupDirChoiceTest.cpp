// Choosing a back-up directory: the refusals and their texts, the access test, the file-set
// count that decides the question on saving.

#include "StoreFixtures.h"

#include "backup/BackupDirChoice.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vqx;

// Each case is a directory below the temporary one with the refusal text it must get, where an
// empty text means the directory may be chosen; the program directory is refused with or without a
// trailing slash.
TEST(BackupDirChoice, TheProgramAndTheStoreDirectoriesAreRefused) {
    QTemporaryDir tmp;
    // The second path is the store: the cases refuse "home/VellumarkQX" with the store text, and
    // the link below points at paths.appDataDir.
    const AppPaths paths = AppPaths::forAppData(tmp.filePath(QStringLiteral("prog")),
                                                tmp.filePath(QStringLiteral("home/VellumarkQX")));
    for (const QString& d : {QStringLiteral("prog"), QStringLiteral("home/VellumarkQX/UnDo"),
                             QStringLiteral("elsewhere")})
        QDir().mkpath(tmp.filePath(d));
    // A symbolic link to the store must still be refused, so the check has to resolve links and
    // not just compare path text.
    QFile::link(paths.appDataDir, tmp.filePath(QStringLiteral("link-to-store")));
    // The refusals are compared exactly, spacing and CR LF pairs included, so any change to the
    // texts shown to the user must be made here too.
    const QString install = QStringLiteral("\r\n\r\nYou Should Not Choose Vellumark' Install "
                                           "Directory Which Contains Vellumark' Default Start-Up "
                                           "Files.");
    const QString store = QStringLiteral("\r\n\r\nYou Should Not Choose Vellumark' Data Dir\r\n"
                                         "Which Contains Your Current \r\nVellumark Data Files.");
    const struct {
        const char* dir;
        QString refusal;
    } cases[] = {
        {"prog", install},
        {"prog/", install},
        {"home/VellumarkQX", store},
        {"home/VellumarkQX/UnDo", store},      // inside the store
        {"home", store},                       // holds the store
        {"link-to-store", store},              // the store through a link
        {"home/VellumarkQX-other", QString()}, // only a common prefix of the name
        {"elsewhere", QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dir);
        // "home/VellumarkQX-other" shares only a name prefix with the store and gets no refusal,
        // so containment is judged by whole path components.
        EXPECT_EQ(backupDirRefusal(paths, tmp.filePath(QString::fromLatin1(c.dir))), c.refusal);
    }
}

TEST(BackupDirChoice, TheAccessTestLeavesNothingAndTouchesNoUserFile) {
    QTemporaryDir tmp;
    const QString dir = tmp.path();
    // A user file with the settings name is put there first; afterwards it must be the only entry
    // and unchanged, so the probe must neither reuse that name nor leave anything behind.
    test::putFile(QDir(dir).filePath(QStringLiteral("VelSetts.ini")), "the user's own");
    ASSERT_TRUE(backupDirAccessTest(dir));
    EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("VelSetts.ini")});
    EXPECT_EQ(test::fileBytes(QDir(dir).filePath(QStringLiteral("VelSetts.ini"))),
              QByteArray("the user's own"));
    ::chmod(QFile::encodeName(dir).constData(), 0500);
    const bool refused = !backupDirAccessTest(dir).ok();
    ::chmod(QFile::encodeName(dir).constData(), 0700);
    // Root ignores the permission bits, so the refusal is only expected for other users.
    if (::geteuid() != 0) { // root writes anyway
        EXPECT_TRUE(refused);
    }
    // A directory that does not exist also fails; the result is used through its bool conversion
    // here and at the first call, and through ok() above.
    EXPECT_FALSE(backupDirAccessTest(QDir(dir).filePath(QStringLiteral("missing"))));
}

// The count goes 0, 1, 2 as the password file and then the data root directory appear.
TEST(BackupDirChoice, FileSetPartsCountsThePasswordFileAndTheDataRoot) {
    QTemporaryDir tmp;
    const QDir d(tmp.path());
    EXPECT_EQ(fileSetParts(tmp.path()), 0);
    test::putFile(d.filePath(QStringLiteral("VelFil.ini")), "x");
    EXPECT_EQ(fileSetParts(tmp.path()), 1);
    d.mkdir(QStringLiteral("Vellumark QX"));
    EXPECT_EQ(fileSetParts(tmp.path()), 2);
}
