// A folder's file changed by another program (a sync tool, a second copy of the program) while
// the window shows it: the window's writes merge with it instead of overwriting it, the list
// follows it by itself, and a sync tool's conflict copy is offered for merging. Real files,
// real file events.

#include "LogonListFixture.h"

#include "crypto/StrongKey.h"
#include "fs/FileIo.h"
#include "platform/SecretClipboard.h"
#include "store/Store.h"
#include "support/ListViewRows.h"
#include "ui/main/FolderTreeView.h"
#include "ui/main/Form11Edit.h"
#include "ui/main/LogonListView.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <cstdio>
#include <sodium.h>

using namespace vqx;
using vqx::test::SetFields;

namespace {

SetFields site(const QString& title, const QString& who) {
    return SetFields(title, QStringLiteral("https://%1.example/").arg(who), who,
                     QStringLiteral("pw-") + who);
}

// The cheapest key derivation the library allows: a strong store made in milliseconds.
const KdfParams kFast{crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};

// A strong store's key held by `crypt`: a new store, or (with `storeOf`) another key under that
// store's id, as only a forger could make.
void holdNewStoreKey(ModCrypt& crypt, const ModCrypt* storeOf = nullptr) {
    KeyCreate made = createKeyFile(QStringLiteral("key pass"), &kFast);
    ASSERT_TRUE(made.ok()) << made.error.toStdString();
    crypt.setStrongStore(std::move(made.storeKey), storeOf ? storeOf->strongInfo() : made.info);
}

class ExternalChange : public vqx::test::StoreFixture {
protected:
    virtual bool strongStore() const { return false; }
    void SetUp() override {
        StoreFixture::SetUp();
        if (strongStore())
            holdNewStoreKey(state.crypt);
        dir = folder(QStringLiteral("Shared"));
        for (const char* who : {"ann", "bob", "cy"})
            addSet(dir, site(QString::fromLatin1(who).toUpper(), QString::fromLatin1(who)));
        tree = std::make_unique<FolderTreeView>(state);
        list = std::make_unique<LogonListView>(state, clip);
        QObject::connect(tree.get(), &FolderTreeView::folderChosen, list.get(),
                         &LogonListView::loadFolder);
        edit = std::make_unique<EditCommands>(state, list.get(), tree.get(), nullptr);
        tree->rebuild();
        tree->setCurrentItem(tree->nodeFor(dir));
        ASSERT_EQ(list->folderDir(), dir);
        status = std::make_unique<QSignalSpy>(list.get(), &LogonListView::statusText);
    }
    void TearDown() override {
        status.reset();
        edit.reset();
        list.reset();
        tree.reset();
    }

    std::vector<LinksRecord> onDisk() {
        std::vector<LinksRecord> out;
        for (const ListRow& r : loadFolderList(dir, state.crypt, state.windowPassword, false).rows)
            out.push_back(r.toRecord());
        return out;
    }
    QStringList titlesOnDisk() {
        QStringList out;
        for (const LinksRecord& r : onDisk())
            out << r.title;
        return out;
    }
    QStringList titlesShown() const {
        QStringList out;
        for (const ListRow& r : list->rows())
            out << r.text;
        return out;
    }
    // A links file holding `records` in the store's form, as another copy of the program
    // writes it.
    QByteArray encoded(const std::vector<LinksRecord>& records) {
        if (state.crypt.strong()) {
            auto bytes = encodeStrongFolder(
                records.size(), [&](size_t i) { return records[i]; }, state.crypt);
            EXPECT_TRUE(bytes.ok()) << bytes.error().toStdString();
            return bytes ? *bytes : QByteArray();
        }
        QByteArray bytes;
        CryptSession session(state.crypt);
        for (const LinksRecord& r : records)
            bytes += encodeLinksRecord(r, state.crypt, state.windowPassword);
        return bytes;
    }
    // What a sync tool does: the new content in a temporary file, renamed over the old one.
    void replaceElsewhere(const std::vector<LinksRecord>& records) {
        const QByteArray bytes = encoded(records);
        const QString tmpFile = joinPath(dir, QStringLiteral(".syncthing.VelURL.dab.tmp"));
        QFile f(tmpFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
        f.close();
        ASSERT_EQ(std::rename(QFile::encodeName(tmpFile).constData(),
                              QFile::encodeName(linksFilePath(dir)).constData()),
                  0);
    }
    // Runs the event loop until `done` holds (file events arrive through it), at most 5 s.
    static bool waitFor(const std::function<bool()>& done) {
        for (int i = 0; i < 100 && !done(); ++i)
            QTest::qWait(50);
        return done();
    }
    QString lastStatus() const {
        return status->isEmpty() ? QString() : status->last().at(0).toString();
    }

    QString dir;
    SecretClipboard clip;
    std::unique_ptr<FolderTreeView> tree;
    std::unique_ptr<LogonListView> list;
    std::unique_ptr<EditCommands> edit;
    std::unique_ptr<QSignalSpy> status;
};

} // namespace

// The rows of the list menu's writes, each after a set was added elsewhere (appended in place,
// as another copy of the program's capture does): the added set survives every write.
TEST_F(ExternalChange, ASetAddedElsewhereSurvivesEachWriteOfTheList) {
    struct Row {
        const char* name;
        std::function<void()> act;
        QStringList expected;
    };
    const Row rows[] = {
        {"delete the first row",
         [&] {
             test::setCurrentRow(*list, 0);
             presenter.answerNext(kMsgYes);
             edit->mnu1DelURLFromList_Click();
         },
         {"BOB", "CY", "DEE"}},
        {"move the first row down",
         [&] {
             test::setCurrentRow(*list, 0);
             edit->mnu1Move(RowMove::Down);
         },
         {"BOB", "ANN", "CY", "DEE"}},
        {"copy the first row and paste it before the last",
         [&] {
             test::setCurrentRow(*list, 0);
             edit->mnu1CopyCopyIN_Click();
             test::setCurrentRow(*list, 2);
             edit->mnu1PasteBefore_Click();
         },
         {"ANN", "BOB", "ANN", "CY", "DEE"}},
        {"move (cut) the second row and paste it first",
         [&] {
             test::setCurrentRow(*list, 1);
             edit->mnu1CopyMoveIN_Click();
             test::setCurrentRow(*list, 0);
             edit->mnu1PasteBefore_Click();
         },
         {"BOB", "ANN", "CY", "DEE"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<LinksRecord> start;
        for (const char* who : {"ann", "bob", "cy"}) {
            LinksRecord r;
            r.title = QString::fromLatin1(who).toUpper();
            r.url = QStringLiteral("https://%1.example/").arg(QLatin1String(who));
            r.username = QString::fromLatin1(who);
            start.push_back(r);
        }
        replaceElsewhere(start);
        list->loadFolder(dir);
        addSet(dir, site(QStringLiteral("DEE"), QStringLiteral("dee"))); // elsewhere
        status->clear();
        row.act();
        EXPECT_EQ(titlesOnDisk(), row.expected);
        EXPECT_EQ(titlesShown(), row.expected);
        EXPECT_TRUE(lastStatus().contains(QStringLiteral("changed elsewhere")))
            << lastStatus().toStdString();
    }
}

// Records reordered elsewhere, then a title edit: the set the user edited is renamed, found by
// its content, not by its old place in the file.
TEST_F(ExternalChange, ATitleEditAfterAReorderElsewhereRenamesTheRightSet) {
    std::vector<LinksRecord> records = onDisk(); // ANN BOB CY
    replaceElsewhere({records[2], records[0], records[1]});
    test::setCurrentRow(*list, 1); // BOB, as the list still shows it
    list->edit(test::rowIndex(*list, 1));
    auto* editor = list->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("BOB renamed"));
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(titlesOnDisk(), QStringList({"CY", "ANN", "BOB renamed"}));
    EXPECT_EQ(titlesShown(), titlesOnDisk());
    EXPECT_TRUE(presenter.shown.empty());
    EXPECT_TRUE(lastStatus().contains(QStringLiteral("changed elsewhere")))
        << lastStatus().toStdString();
}

// The same set edited here and elsewhere: both kept, the other titled as changed elsewhere.
TEST_F(ExternalChange, ASetChangedInBothPlacesIsKeptTwice) {
    std::vector<LinksRecord> records = onDisk();
    records[1].title = QStringLiteral("BOB there");
    replaceElsewhere(records);
    test::setCurrentRow(*list, 1);
    list->edit(test::rowIndex(*list, 1));
    auto* editor = list->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("BOB here"));
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(titlesOnDisk(),
              QStringList({"ANN", "BOB here", "BOB there (changed elsewhere)", "CY"}));
}

// A sync tool replaces the file by a rename while the folder is shown: the list loads it again
// by itself, the selected set stays selected, and panel 2 says why.
TEST_F(ExternalChange, AFileReplacedByRenameReloadsTheListKeepingTheSelection) {
    std::vector<LinksRecord> records = onDisk();
    test::setCurrentRow(*list, 1); // BOB
    LinksRecord added = records[0];
    added.title = QStringLiteral("NEW");
    added.url = QStringLiteral("https://new.example/");
    replaceElsewhere({added, records[0], records[1], records[2]});
    const QStringList reloaded = {"NEW", "ANN", "BOB", "CY"};
    EXPECT_TRUE(waitFor([&] { return titlesShown() == reloaded; }))
        << titlesShown().join(u',').toStdString();
    EXPECT_EQ(list->currentRow(), 2);
    EXPECT_EQ(list->selectedRows(), std::vector<int>{2});
    EXPECT_TRUE(lastStatus().contains(QStringLiteral("loaded again")))
        << lastStatus().toStdString();
    // A second replacement is seen too (the watch follows the new file).
    replaceElsewhere({records[2]});
    EXPECT_TRUE(waitFor([&] { return titlesShown() == QStringList({"CY"}); }))
        << titlesShown().join(u',').toStdString();
    // Our own write is not taken for a change elsewhere.
    status->clear();
    test::setCurrentRow(*list, 0);
    presenter.answerNext(kMsgYes);
    edit->mnu1DelURLFromList_Click();
    QTest::qWait(600);
    EXPECT_TRUE(titlesShown().isEmpty());
    EXPECT_TRUE(status->isEmpty()) << lastStatus().toStdString();
}

// Conflict copies in a store of either form (true: strong).
class ConflictCopy : public ExternalChange, public ::testing::WithParamInterface<bool> {
protected:
    bool strongStore() const override { return GetParam(); }
};

// A Syncthing conflict copy beside the shown folder's file: the window asks once, merges it
// with the same rules (a set changed in both kept twice) and removes the copy. In a strong
// store the copy is a file of the same store (same store id and key, its own file id).
TEST_P(ConflictCopy, IsOfferedMergedAndRemoved) {
    std::vector<LinksRecord> records = onDisk(); // ANN BOB CY
    std::vector<LinksRecord> copy = {records[0], records[1], records[2]};
    copy[1].title = QStringLiteral("BOB on the laptop");
    LinksRecord extra = records[0];
    extra.title = QStringLiteral("EVE");
    extra.url = QStringLiteral("https://eve.example/");
    copy.push_back(extra);
    const QByteArray bytes = encoded(copy);
    ASSERT_EQ(isStrongLinks(bytes), GetParam());
    const QString copyPath =
        joinPath(dir, QStringLiteral("VelURL.sync-conflict-20261213-101500-ABCDEFG.dab"));
    ASSERT_TRUE(writeFileAtomic(copyPath, bytes).ok());

    presenter.answerNext(kMsgYes);
    list->loadFolder(dir);
    QCoreApplication::processEvents(); // the question comes once the folder is shown
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_TRUE(presenter.shown[0].text.contains(QStringLiteral("Conflict Copy")));
    const QStringList expected = {"ANN", "BOB", "BOB on the laptop (changed elsewhere)", "CY",
                                  "EVE"};
    EXPECT_EQ(titlesOnDisk(), expected);
    EXPECT_EQ(titlesShown(), expected);
    EXPECT_FALSE(QFileInfo::exists(copyPath));
    EXPECT_TRUE(lastStatus().contains(QStringLiteral("conflict copy")))
        << lastStatus().toStdString();

    // Declined: the copy stays, and the question is not asked again this run.
    ASSERT_TRUE(writeFileAtomic(copyPath, bytes).ok());
    list->loadFolder(dir);
    QCoreApplication::processEvents();
    list->loadFolder(dir);
    QCoreApplication::processEvents();
    EXPECT_EQ(presenter.shown.size(), 2u);
    EXPECT_TRUE(QFileInfo::exists(copyPath));
    EXPECT_EQ(titlesOnDisk(), expected);
}

INSTANTIATE_TEST_SUITE_P(Forms, ConflictCopy, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Strong" : "Compatible"; });

// A conflict copy made on a machine whose store has another window password: its sets would
// merge in as noise (their cipher bytes kept). The window refuses it with a message naming the
// copy (without asking whether to merge it), and neither file changes.
TEST_F(ExternalChange, AConflictCopyUnderAnotherPasswordIsRefused) {
    std::vector<LinksRecord> copy = onDisk();
    LinksRecord extra = copy[0];
    extra.title = QStringLiteral("EVE");
    extra.url = QStringLiteral("https://eve.example/");
    copy.push_back(extra);
    QByteArray bytes;
    {
        CryptSession session(state.crypt);
        for (const LinksRecord& r : copy)
            bytes += encodeLinksRecord(r, state.crypt, QStringLiteral("The laptop's password"));
    }
    const QString copyPath =
        joinPath(dir, QStringLiteral("VelURL.sync-conflict-20261213-101500-ABCDEFG.dab"));
    ASSERT_TRUE(writeFileAtomic(copyPath, bytes).ok());
    QFile links(linksFilePath(dir));
    ASSERT_TRUE(links.open(QIODevice::ReadOnly));
    const QByteArray before = links.readAll();
    links.close();

    list->loadFolder(dir);
    QCoreApplication::processEvents();
    // Told at once, without the merge question first.
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_TRUE(presenter.shown[0].text.contains(QStringLiteral("Was Not Merged")));
    EXPECT_TRUE(presenter.shown[0].text.contains(QStringLiteral("another window password")));
    EXPECT_TRUE(presenter.shown[0].text.contains(
        QStringLiteral("It Was Written Under Another Window Password.")));
    EXPECT_TRUE(presenter.shown[0].text.contains(QStringLiteral("VelURL.sync-conflict-")));
    QFile copyFile(copyPath);
    ASSERT_TRUE(copyFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(copyFile.readAll(), bytes);
    ASSERT_TRUE(links.open(QIODevice::ReadOnly));
    EXPECT_EQ(links.readAll(), before);
    EXPECT_EQ(titlesShown(), (QStringList{"ANN", "BOB", "CY"}));
}

namespace {
class StrongConflictCopy : public ExternalChange {
protected:
    bool strongStore() const override { return true; }
};
} // namespace

// A conflict copy that is not of this strong store: sealed in another store, sealed under
// another key with this store's id, or in the compatible form. The window refuses it at once
// (no merge question), naming the copy and why, and neither file changes.
TEST_F(StrongConflictCopy, ACopyOfAnotherStoreOrKeyIsRefused) {
    struct Case {
        const char* what;
        std::function<QByteArray(const std::vector<LinksRecord>&)> write;
        const char* named;
    };
    const auto sealedBy = [](ModCrypt& crypt, std::vector<LinksRecord> records) {
        CryptSession session(crypt);
        for (LinksRecord& r : records)
            r.passwordCipher =
                crypt.EncryptStr(QStringLiteral("pw-") + r.title, QStringLiteral("x"));
        auto bytes = encodeStrongFolder(
            records.size(), [&](size_t i) { return records[i]; }, crypt);
        EXPECT_TRUE(bytes.ok());
        return bytes ? *bytes : QByteArray();
    };
    const Case cases[] = {
        {"another store",
         [&](const std::vector<LinksRecord>& records) {
             ModCrypt other;
             holdNewStoreKey(other);
             return sealedBy(other, records);
         },
         "belongs to another store"},
        {"another key under this store's id",
         [&](const std::vector<LinksRecord>& records) {
             ModCrypt forged;
             holdNewStoreKey(forged, &state.crypt);
             return sealedBy(forged, records);
         },
         "sealed under another store key"},
        {"the compatible form",
         [](const std::vector<LinksRecord>& records) {
             ModCrypt compatible;
             QByteArray bytes;
             CryptSession session(compatible);
             for (LinksRecord r : records) {
                 r.passwordCipher =
                     compatible.EncryptStr(QStringLiteral("pw"), QStringLiteral("pass"));
                 bytes += encodeLinksRecord(r, compatible, QStringLiteral("pass"));
             }
             return bytes;
         },
         "is in the compatible form"},
    };
    const QByteArray before = bytesOf(linksFilePath(dir));
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A copy of a name of its own: the window asks about each copy once a run.
        const QString copyPath = joinPath(
            dir, QStringLiteral("VelURL.sync-conflict-20261213-10150%1-ABCDEFG.dab").arg(++n));
        std::vector<LinksRecord> records = onDisk();
        records[0].title = QStringLiteral("EVE");
        const QByteArray bytes = c.write(records);
        ASSERT_FALSE(bytes.isEmpty());
        ASSERT_TRUE(writeFileAtomic(copyPath, bytes).ok());
        presenter.shown.clear();
        list->loadFolder(dir);
        QCoreApplication::processEvents();
        ASSERT_EQ(presenter.shown.size(), 1u);
        const QString text = presenter.shown[0].text;
        EXPECT_TRUE(text.contains(QStringLiteral("Was Not Merged"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("It Belongs To Another Store.")))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromLatin1(c.named))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("VelURL.sync-conflict-"))) << text.toStdString();
        EXPECT_EQ(bytesOf(copyPath), bytes);
        EXPECT_EQ(bytesOf(linksFilePath(dir)), before);
        EXPECT_EQ(titlesShown(), (QStringList{"ANN", "BOB", "CY"}));
        ASSERT_TRUE(QFile::remove(copyPath));
    }
}
