/*
 * Checks, for each of two journal kinds, that a store refuses writes while an unreadable journal
 * sits in its app data directory. Each case builds a fresh store in a temporary directory, saves
 * one record and plants a journal that cannot be parsed. It then checks that a title write fails
 * as Busy, leaves the links file unchanged and leaves the store unsettled. Once the journal is
 * deleted, the same write succeeds and the new title reads back.
 */
#include "StoreFixtures.h"

#include "fs/FileIo.h"
#include "fs/Paths.h"
#include "fs/SetSwap.h"
#include "store/FolderList.h"
#include "store/Store.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace vqx;

// A change left unfinished that cannot be completed (here: its journal is damaged) stops every
// write through the store, which names the change; once it is out of the way the next write
// goes through and the store no longer holds it.
TEST(StoreState, AnUnfinishedChangeRefusesWritesUntilItIsSettled) {
    // Each case maps the app data directory to its journal's path, so one loop body serves both
    // journal kinds.
    const struct {
        const char* name;
        std::function<QString(const QString&)> journal;
    } cases[] = {
        {"switch journal", [](const QString& app) { return switchJournalPath(app); }},
        {"swap journal", [](const QString& app) { return swapJournalPath(app); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir tmp;
        ASSERT_TRUE(tmp.isValid());
        Store store(AppPaths::forAppData(tmp.path(), tmp.filePath(QStringLiteral("app"))),
                    QStringLiteral("Wicket"));
        const QString root = store.paths().dataRoot;
        ASSERT_TRUE(QDir().mkpath(root));
        LinksRecord set;
        set.title = QStringLiteral("Mail");
        set.url = QStringLiteral("https://mail.example/");
        ASSERT_TRUE(appendRecord(root, set, store.crypt(), store.password()).ok());
        // These rows are loaded once and reused for both writes, so the accepted write starts from
        // the same list as the refused one.
        const std::vector<ListRow> rows = store.load(root, false).rows;
        ASSERT_EQ(rows.size(), 1u);
        // This byte snapshot shows that the refused write touched nothing.
        const QByteArray before = test::fileBytes(linksFilePath(root));

        const QString journal = c.journal(store.paths().appDataDir);
        // The contents are not a journal, so the change cannot be completed.
        ASSERT_TRUE(test::putFile(journal, "not a journal\n"));
        const Result<Store::Written> refused =
            store.writeTitle(root, rows, 0, QStringLiteral("Work mail"), false);
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.kind(), ErrorKind::Busy);
        EXPECT_FALSE(store.unsettled().isEmpty());
        EXPECT_EQ(test::fileBytes(linksFilePath(root)), before);

        ASSERT_TRUE(QFile::remove(journal));
        const Result<Store::Written> written =
            store.writeTitle(root, rows, 0, QStringLiteral("Work mail"), false);
        ASSERT_TRUE(written.ok()) << written.error().toStdString();
        EXPECT_TRUE(store.unsettled().isEmpty());
        EXPECT_EQ(loadFolderList(root, store.crypt(), store.password(), false).rows.at(0).text,
                  QStringLiteral("Work mail"));
    }
}
