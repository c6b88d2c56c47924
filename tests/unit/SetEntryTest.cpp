// Adding and replacing one set as the Enter/Edit window does: the file is written only when it
// holds exactly the list's records, and the list comes back only after the write.

#include "StoreFixtures.h"
#include "ui/LogonListFixture.h"

#include "store/FolderList.h"
#include "store/SetEntry.h"

using namespace vqx;
using vqx::test::SetFields;

namespace {

// The table shows that auto-enter stays only when at least one of the first two names and one of
// the last two are non-blank; otherwise it becomes direct entry. For example "user","uid","",""
// names nothing in the second pair, so it settles to kDirectEnter. Other methods come back
// unchanged.
TEST(SetEntry, AutoEnterNeedsBothFieldsNamed) {
    const struct {
        qint16 method;
        std::array<QString, 4> names;
        qint16 settled;
    } cases[] = {
        {kAutoEnter, {"user", "", "pass", ""}, kAutoEnter},
        {kAutoEnter, {"", "uid", "", "pid"}, kAutoEnter},
        {kAutoEnter, {"user", "uid", "", ""}, kDirectEnter},
        {kAutoEnter, {"", "", "pass", "pid"}, kDirectEnter},
        {kAutoEnter, {"  ", "", "pass", ""}, kDirectEnter}, // blanks name nothing
        {kManualEnter, {"", "", "", ""}, kManualEnter},
        {kDirectEnter, {"user", "", "pass", ""}, kDirectEnter},
    };
    for (const auto& c : cases)
        EXPECT_EQ(settledMethod(c.method, c.names), c.settled)
            << c.method << " " << c.names[0].toStdString() << "|" << c.names[2].toStdString();
}

// record() makes a manual-entry set with only a title and an address; load() reads a folder's rows
// back from disk with the fixture's crypt and window password, as the window shows them.
class SetEntryFile : public test::StoreFixture {
protected:
    LinksRecord record(const QString& title) {
        LinksRecord r;
        r.title = title;
        r.url = QStringLiteral("https://n.example/");
        r.method = kManualEnter;
        return r;
    }
    std::vector<ListRow> load(const QString& dir) {
        return loadFolderList(dir, state.crypt, state.windowPassword, false).rows;
    }
};

// With no file and an empty list, the add lands at position 0 with key "1", and the new file holds
// exactly one record and is readable and writable by its owner only.
TEST_F(SetEntryFile, FirstSetOfAFolderMakesItsFile) {
    const QString dir = folder(QStringLiteral("Empty"));
    const Result<SetWritten> added = addSetToFolder(dir, {}, record(QStringLiteral("N")),
                                                    state.crypt, state.windowPassword, false);
    ASSERT_TRUE(added.ok()) << added.error().toStdString();
    EXPECT_EQ(added->position, 0);
    ASSERT_EQ(added->rows.size(), 1u);
    EXPECT_EQ(added->rows[0].keyNumber(), QStringLiteral("1"));
    EXPECT_EQ(bytesOf(linksFilePath(dir)).size(), LinksRecord::kSize);
    EXPECT_EQ(test::modeOf(linksFilePath(dir)), 0600);
}

// Each way list and file can disagree: nothing is written and the reason is given.
TEST_F(SetEntryFile, RefusesWhenListAndFileDisagree) {
    const QString dir = folder(QStringLiteral("Shops"));
    // Three sets make a file of three records, and the rows loaded from it are the list that each
    // case starts from.
    for (const char* t : {"1", "2", "3"})
        addSet(dir, SetFields(QString::fromLatin1(t), QStringLiteral("https://e.example/"),
                              QStringLiteral("u"), QStringLiteral("p")));
    const std::vector<ListRow> rows = load(dir);
    const QByteArray before = bytesOf(linksFilePath(dir));

    // For each case, change alters the rows as shown, file replaces the bytes on disk, and
    // position is the row a replace aims at.
    const struct {
        const char* name;
        std::function<void(std::vector<ListRow>&)> change;
        QByteArray file;
        int position;
        const char* reason;
    } cases[] = {
        {"a set added behind the list",
         {},
         before + before.left(LinksRecord::kSize),
         1,
         "holds 4 sets but the list shows 3"},
        {"a part that is not a whole record",
         {},
         before + QByteArray(100, 'x'),
         1,
         "not a whole record"},
        {"another folder's list", [](std::vector<ListRow>& r) { r.pop_back(); }, before, 1,
         "holds 3 sets but the list shows 2"},
        {"a malformed row key", [](std::vector<ListRow>& r) { r[0].key = QStringLiteral("KP"); },
         before, 1, "malformed key"},
        {"a row that is not there", {}, before, 3, "no row 4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's file is written before each case, so what an earlier case left on disk cannot
        // leak into the next.
        ASSERT_TRUE(test::putFile(linksFilePath(dir), c.file));
        std::vector<ListRow> shown = rows;
        if (c.change)
            c.change(shown);
        // Add and replace must both refuse the same disagreement, and after each refusal the file
        // must still hold exactly the case's bytes.
        for (const bool replace : {false, true}) {
            // Position 3 is one past the last of the rows 0 to 2, so only a replace can hit it;
            // the reason counts rows from 1 and says "no row 4".
            if (!replace && c.position == 3)
                continue; // adding has no position
            const Result<SetWritten> r =
                replace ? replaceSetInFolder(dir, shown, c.position, record(QStringLiteral("N")),
                                             state.crypt, state.windowPassword, false)
                        : addSetToFolder(dir, shown, record(QStringLiteral("N")), state.crypt,
                                         state.windowPassword, false);
            ASSERT_FALSE(r.ok()) << (replace ? "replace" : "add");
            EXPECT_TRUE(r.error().contains(QString::fromLatin1(c.reason)))
                << r.error().toStdString();
            EXPECT_EQ(bytesOf(linksFilePath(dir)), c.file);
        }
    }
}

} // namespace
