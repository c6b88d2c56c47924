// Every write of the store on a full disk: the failure is reported with the system's reason,
// the old file stays byte-identical, and nothing is left beside it.

#include "StoreFixtures.h"

#include "base/PasswordRecord.h"
#include "base/SettingsRecord.h"
#include "crypto/ModCrypt.h"
#include "fs/FileIo.h"
#include "fs/Paths.h"
#include "logon/RemoteBrowser.h"
#include "ops/Import.h"
#include "ops/OpenStore.h"
#include "store/FolderList.h"
#include "store/Store.h"
#include "transfer/StoreExport.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace vqx;
using vqx::test::fileBytes;
using vqx::test::putFile;

namespace {

const QString kPassword = QStringLiteral("Wicket");

LinksRecord sampleRecord(ModCrypt& crypt, int n) {
    LinksRecord r;
    r.title = QStringLiteral("Site %1").arg(n);
    r.url = QStringLiteral("https://site%1.example/login").arg(n);
    r.username = QStringLiteral("user%1").arg(n);
    r.method = kAutoEnter;
    CryptSession session(crypt);
    r.passwordCipher = crypt.EncryptStr(QStringLiteral("pw%1").arg(n), kPassword);
    return r;
}

} // namespace

TEST(FullDisk, EveryStoreWriteFailsCleanlyAndKeepsTheOldFile) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString dir = tmp.path();
    ModCrypt crypt;

    // The old files: small, so that they fit before the disk is filled.
    std::vector<ListRow> rows;
    for (int n = 1; n <= 3; ++n)
        rows.push_back(rowFromRecord(sampleRecord(crypt, n), QString::number(n), false));
    Settings settings;
    CryptSession session(crypt);
    const PasswordRecord password = PasswordRecord::make(crypt, kPassword, QStringLiteral("0"));

    struct Case {
        const char* what;
        QString file;
        std::function<Status()> seed; // writes the old file
        std::function<Status()> act;  // the write that must fail
    };
    const QString links = linksFilePath(dir);
    const QString settingsFile = joinPath(dir, kSettingsFileName);
    const QString passwordFile = joinPath(dir, kPasswordFileName);
    const QString exportFile = joinPath(dir, QStringLiteral("export.json"));
    const QString browserPrefs = joinPath(dir, QStringLiteral("Default/Preferences"));
    // A store in `dir` for the import and export of the command-line tool and the window.
    const AppPaths paths = AppPaths::forAppData(dir, dir);
    const QString rootLinks = linksFilePath(paths.dataRoot);
    const auto seedRoot = [&] {
        if (const Status made = makeOwnerDir(paths.dataRoot); !made)
            return made;
        return saveFolderList(paths.dataRoot, rows, crypt, kPassword);
    };
    transfer::TransferData imported;
    for (int n = 1; n <= 40; ++n) {
        transfer::TransferSet s;
        s.title = QStringLiteral("Site %1").arg(n);
        s.url = QStringLiteral("https://site%1.example/").arg(n);
        s.username = QStringLiteral("user%1").arg(n);
        s.password = QStringLiteral("pw%1").arg(n);
        imported.sets.push_back(s);
    }
    const auto outcome = [](const QString& error) {
        return error.isEmpty() ? Status() : Status::failure(error);
    };
    std::vector<ListRow> more = rows;
    for (int n = 4; n <= 40; ++n)
        more.push_back(rowFromRecord(sampleRecord(crypt, n), QString::number(n), false));
    const Case cases[] = {
        {"list save", links, [&] { return saveFolderList(dir, rows, crypt, kPassword); },
         [&] { return saveFolderList(dir, more, crypt, kPassword); }},
        {"list save of one set", links, [&] { return saveFolderList(dir, rows, crypt, kPassword); },
         [&] { return saveFolderList(dir, {rows[1]}, crypt, kPassword); }},
        {"append", links, [&] { return saveFolderList(dir, rows, crypt, kPassword); },
         [&] { return appendRecord(dir, sampleRecord(crypt, 9), crypt, kPassword); }},
        {"settings", settingsFile, [&] { return settings.writeFile(settingsFile); },
         [&] {
             Settings changed = settings;
             changed.ClockMode = 2;
             return changed.writeFile(settingsFile);
         }},
        {"password file", passwordFile, [&] { return password.writeFile(passwordFile); },
         [&] {
             return PasswordRecord::make(crypt, QStringLiteral("New"), QStringLiteral("0"))
                 .writeFile(passwordFile);
         }},
        {"export", exportFile, [&] { return writeFileAtomic(exportFile, "[]\n"); },
         [&] { return writeFileAtomic(exportFile, "[{\"title\":\"Site 1\"}]\n"); }},
        {"import", rootLinks, seedRoot,
         [&] {
             Store store(paths, kPassword);
             return outcome(ops::importSets(store, {}, imported).error);
         }},
        {"export of the store", exportFile,
         [&] {
             if (const Status s = seedRoot(); !s)
                 return s;
             return writeFileAtomic(exportFile, "[]\n");
         },
         [&] {
             const Store store(paths, kPassword);
             return outcome(
                 transfer::exportStoreToFile(store, transfer::Format::Json, exportFile).error);
         }},
        // The driven browser's profile, as the user left it, before the browser starts.
        {"browser preferences", browserPrefs,
         [&] {
             QDir(dir).mkpath(QStringLiteral("Default"));
             return writeFileAtomic(browserPrefs, "{\"credentials_enable_service\":true}");
         },
         [&] { return RemoteBrowser::sealProfilePreferences(dir); }},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString expectedReason = QStringLiteral("No space left on device");
        test::SmallFileSystem fs(dir, 256 * 1024);
        std::optional<test::FileSizeLimit> limit;
        ASSERT_TRUE(c.seed().ok());
        const QByteArray old = fileBytes(c.file);
        ASSERT_FALSE(old.isEmpty());
        if (fs.ok()) {
            ASSERT_TRUE(fs.fill());
        } else {
            // Not allowed to mount here: no write may go past the file's first byte (a limit
            // tied to the old file's size lets a smaller new file through).
            limit.emplace(1);
            expectedReason = QStringLiteral("File too large");
        }
        const Status st = c.act();
        limit.reset();
        EXPECT_FALSE(st.ok());
        EXPECT_TRUE(st.error().contains(expectedReason)) << qPrintable(st.error());
        // The kind travels with the text where the failure comes straight from the write (the
        // command-line tool's import and export report text only).
        if (fs.ok() && c.file != exportFile && c.file != rootLinks) {
            EXPECT_EQ(st.kind(), ErrorKind::NoSpace);
        }
        EXPECT_EQ(fileBytes(c.file), old);
        const QStringList left = QDir(dir).entryList(QDir::Files | QDir::Hidden);
        for (const QString& name : left)
            EXPECT_TRUE(name == QFileInfo(c.file).fileName() || name == QLatin1String("filler"))
                << qPrintable(name);
        if (!fs.ok())
            QFile::remove(c.file);
    }
}
