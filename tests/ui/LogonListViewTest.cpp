/*
 * Tests the logon list view over a folder whose links file the fixture fills with three sets,
 * Bank, Mail and News in that order. Loading is checked cell by cell, along with the row keys,
 * icons and tags. Header clicks and menu items copy through the one SecretClipboard the test owns,
 * and its clear timer is checked after each copy. View commands report through the statusText
 * signal. Title edits go through the view's own in-place editor and are compared byte by byte with
 * the links file, while failures and damaged files surface through the scripted presenter. Each
 * test sets the state's settings before it builds its view.
 */
#include "LogonListFixture.h"

#include "support/ListViewRows.h"

#include "platform/SecretClipboard.h"
#include "ui/main/LogonListModel.h"
#include "ui/main/LogonListView.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

#include <numeric>

using namespace vqx;
using vqx::test::SetFields;

namespace {

// The three sets cover the three icons: Bank has a password and the default username box, Mail has
// neither, and News is manual-enter.
const SetFields kBank{"Bank", "https://bank.example/login", "alice", "s3cret", kAutoEnter};
// Method 1 without a captured username field: shown as Direct-Enter.
const SetFields kMail{"Mail", "https://mail.example", "bob", "", kAutoEnter, "", "", "pw", ""};
// Its password pw2 is what row 2's copy and view commands are expected to produce.
const SetFields kNews{"News", "https://news.example", "carol", "pw2", kManualEnter};

// Each test starts from the same three sets, appended in order, so rows 0, 1 and 2 are always
// Bank, Mail and News.
class LogonListTest : public vqx::test::StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        // An empty relative path makes folder() return the data root itself, so the links file
        // lies directly in it.
        dir = folder(QString());
        for (const SetFields& s : {kBank, kMail, kNews})
            addSet(dir, s);
    }
    // The application clipboard that SecretClipboard writes to; tests read it directly to see what
    // a command left behind.
    QClipboard* cb() const { return QGuiApplication::clipboard(); }
    QString cbText() const { return cb()->text(); }
    void clickHeader(LogonListView& list, int column) {
        // The point lies 4 pixels to the right of the section's left edge and 4 down, so it falls
        // inside that column's section only while the section is on screen; the header test widens
        // the list to 1600 so all columns are.
        const QPoint at(list.header()->sectionViewportPosition(column) + 4, 4);
        QTest::mouseClick(list.header()->viewport(), Qt::LeftButton, {}, at);
    }
    // Commits a title through the list's own in-place editor.
    void editTitle(LogonListView& list, int row, const QString& text) {
        // The row is made current first, so the editor opens on the set whose title is being
        // changed.
        test::setCurrentRow(list, row);
        list.edit(test::rowIndex(list, row));
        // The editor is found as a child of the viewport, which is why the previous editor must
        // already be deleted when the next edit starts.
        auto* editor = list.viewport()->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        editor->setText(text);
        // Return makes the delegate commit the text; the queued commit itself runs only in the
        // event processing below.
        QTest::keyClick(editor, Qt::Key_Return);
        // The delegate commits on a queued call, and a message is queued after that.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        // Deleting the closed editor now keeps a stale QLineEdit from being found by the next
        // editTitle call.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the old editor
    }

    QString dir;
    // Shared by every view a test builds, so clearNow and timerActive see the copies made through
    // any of them.
    SecretClipboard clip;
};

TEST_F(LogonListTest, LoadShowsColumnsMasksKeysAndIcons) {
    // The same load runs twice, so that the username column can be checked both masked and in
    // clear.
    for (const qint16 hide : {0, 1}) {
        state.settings.HideUsernames = hide;
        LogonListView list(state, clip);
        list.loadFolder(dir);
        const struct {
            QStringList columns;
            QString keyStart;
            qint16 icon;
            QString tag;
        } want[] = {
            {{"Bank", hide ? kMask : "alice", kMask, "https://bank.example/login", "login", "",
              "pw", ""},
             "K1P",
             kAutoEnter,
             "alice"},
            {{"Mail", hide ? kMask : "bob", "", "https://mail.example", "", "", "pw", ""},
             "K2P",
             kDirectEnter,
             "bob"},
            {{"News", hide ? kMask : "carol", kMask, "https://news.example", "login", "", "pw", ""},
             "K3P",
             kManualEnter,
             "carol"},
        };
        // The model and the view's row vector must agree on three rows.
        ASSERT_EQ(list.model()->rowCount(), 3);
        ASSERT_EQ(list.rows().size(), 3u);
        for (int r = 0; r < 3; ++r) {
            // Every column, kColumns in all, is compared with the eight strings of the expected
            // row.
            for (int c = 0; c < LogonListView::kColumns; ++c)
                EXPECT_EQ(test::rowText(list, r, c), want[r].columns.at(c))
                    << "row " << r << " column " << c;
            const ListRow& row = list.rows()[size_t(r)];
            // Each key starts with K, the one-based record number and P; only the start is
            // compared, because what follows may vary.
            EXPECT_TRUE(row.key.startsWith(want[r].keyStart)) << row.key.toStdString();
            EXPECT_EQ(row.icon, want[r].icon);
            EXPECT_EQ(row.tag, want[r].tag);
            EXPECT_FALSE(test::rowIcon(list, r).isNull());
        }
        EXPECT_EQ(list.rows()[1].key, QStringLiteral("K2P")); // no password
        EXPECT_EQ(list.currentRow(), 0);
        // The view-hidden-username item is visible only while usernames are hidden.
        EXPECT_EQ(list.menuAction("mnu1ViewHidUsername")->isVisible(), hide == 1);
        // A clean file must neither be marked damaged nor show any message.
        EXPECT_FALSE(list.damagedLoad());
        EXPECT_TRUE(presenter.shown.empty());
    }
}

TEST_F(LogonListTest, HeaderClickCopiesTheCurrentRowsValue) {
    state.settings.HideUsernames = 1; // the username header still copies the real username
    LogonListView list(state, clip);
    list.resize(1600, 300);
    list.show();
    list.loadFolder(dir);
    const struct {
        int row, column;
        QString text; // null: the clipboard keeps what it had
        bool secret;
    } cases[] = {
        {0, LogonListView::kTitle, "Bank", false},
        {0, LogonListView::kUsername, "alice", false},
        {0, LogonListView::kUrl, "https://bank.example/login", false},
        {0, LogonListView::kPassword, "s3cret", true},
        {1, LogonListView::kPassword, "", true}, // no password: an empty text, timer started
        {2, LogonListView::kUserBox, QString(), false},
        {2, LogonListView::kPassId, QString(), false},
    };
    // Each case empties the secret clipboard first, so the timer state and the hint format it
    // checks come only from this click.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " column " << c.column);
        clip.clearNow();
        // A marker text shows whether a click left the clipboard unchanged, as on row 2's UserBox
        // and PassId headers.
        cb()->setText(QStringLiteral("before"));
        test::setCurrentRow(list, c.row);
        clickHeader(list, c.column);
        EXPECT_EQ(cbText(), c.text.isNull() ? QStringLiteral("before") : c.text);
        // The password hint format carries "secret" only after the password header is clicked,
        // even when the copied password is empty.
        EXPECT_EQ(cb()->mimeData()->data(SecretClipboard::passwordHintFormat()),
                  c.secret ? QByteArray("secret") : QByteArray());
        // The timer is expected to run after every click, including those that leave the marker in
        // place.
        EXPECT_TRUE(clip.timerActive());
    }
    clip.clearNow();
    EXPECT_EQ(test::rowText(list, 0, 0), QStringLiteral("Bank")); // never sorted

    // The menu's copy items behave as the headers do.
    test::setCurrentRow(list, 2);
    // The menu items copy from the current row, here News, just as the headers do.
    list.menuAction("mnu1CopyPassToClip")->trigger();
    EXPECT_EQ(cbText(), QStringLiteral("pw2"));
    list.menuAction("mnu1CopyUzzaToClip")->trigger();
    EXPECT_EQ(cbText(), QStringLiteral("carol"));
}

TEST_F(LogonListTest, EmptyListIgnoresClicksMenuAndViews) {
    // SingleClick 1 makes a right release set the skip flag, which the test later expects even
    // over an empty list.
    state.settings.SingleClick = 1;
    LogonListView list(state, clip);
    list.resize(800, 300);
    list.show();
    list.loadFolder(folder("empty"));
    QSignalSpy status(&list, &LogonListView::statusText);
    cb()->setText(QStringLiteral("keep"));
    for (int c = 0; c < LogonListView::kColumns; ++c)
        clickHeader(list, c);
    list.ViewHiddenUsername();
    list.ViewPassword();
    // A right release over an empty viewport must not pop the menu.
    QTest::mouseRelease(list.viewport(), Qt::RightButton, {}, QPoint(20, 20));
    EXPECT_EQ(cbText(), QStringLiteral("keep"));
    EXPECT_FALSE(clip.timerActive());
    EXPECT_EQ(status.count(), 0);
    EXPECT_FALSE(list.listMenu()->isVisible());
    EXPECT_TRUE(list.takeSkipNextClick()); // the flag does not depend on the rows
    // None of these commands may create a links file in the empty folder.
    EXPECT_FALSE(QFileInfo::exists(linksFilePath(folder("empty"))));
}

TEST_F(LogonListTest, ViewCommandsShowBelowAndEmptyTheClipboard) {
    LogonListView list(state, clip);
    list.loadFolder(dir);
    QSignalSpy status(&list, &LogonListView::statusText);
    const struct {
        int row;
        bool password;
        QString shown;
    } cases[] = {{0, false, "alice"}, {0, true, "s3cret"}, {1, true, ""}, {2, true, "pw2"}};
    for (const auto& c : cases) {
        // Each view command is expected to empty a clipboard that held someone else's text.
        cb()->setText(QStringLiteral("someone's"));
        test::setCurrentRow(list, c.row);
        c.password ? list.ViewPassword() : list.ViewHiddenUsername();
        // Exactly one statusText per command; takeFirst leaves the spy empty for the next case.
        ASSERT_EQ(status.count(), 1);
        const QList<QVariant> shown = status.takeFirst();
        EXPECT_EQ(shown.at(0).toString(), c.shown);
        EXPECT_EQ(shown.at(1).toBool(), c.password); // a password is marked as a secret
        EXPECT_TRUE(cbText().isEmpty());
    }
}

// The menu's copy items empty the clipboard before they take the value, so a row whose key
// is malformed (its password cannot be had) leaves the clipboard empty and the timer alone.
TEST_F(LogonListTest, MenuCopyItemsEmptyTheClipboardFirst) {
    LogonListView list(state, clip);
    list.loadFolder(dir);
    std::vector<ListRow> rows = list.rows();
    rows[0].key = QStringLiteral("KP"); // "P" before position 3
    // The altered key reaches the view only through replaceRows.
    list.replaceRows(rows);
    const struct {
        const char* item;
        QString text; // null: the clipboard stays empty
    } cases[] = {
        {"mnu1CopyPassToClip", QString()},
        {"mnu1CopyUzzaToClip", "alice"},
        {"mnu1CopyTitleToClip", "Bank"},
        {"mnu1CopyURLToClip", "https://bank.example/login"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        clip.clearNow();
        cb()->setText(QStringLiteral("before"));
        test::setCurrentRow(list, 0);
        list.menuAction(QLatin1String(c.item))->trigger();
        EXPECT_EQ(cbText(), c.text.isNull() ? QString() : c.text);
        // The timer starts only when something was actually copied, so the failed password copy
        // leaves it stopped.
        EXPECT_EQ(clip.timerActive(), !c.text.isNull());
    }
    clip.clearNow();
}

TEST_F(LogonListTest, RightReleaseSetsTheSkipFlagAndPopsTheMenu) {
    // The menu pops in both modes, but only SingleClick 1 sets the skip flag.
    for (const qint16 single : {0, 1}) {
        state.settings.SingleClick = single;
        LogonListView list(state, clip);
        list.resize(800, 300);
        list.show();
        list.loadFolder(dir);
        QTest::mouseRelease(list.viewport(), Qt::RightButton, {}, QPoint(20, 5));
        EXPECT_TRUE(list.listMenu()->isVisible());
        list.listMenu()->hide();
        EXPECT_EQ(list.takeSkipNextClick(), single == 1);
        // takeSkipNextClick clears the flag as it reads it.
        EXPECT_FALSE(list.takeSkipNextClick()); // one-shot
        // A left release never sets the flag.
        QTest::mouseRelease(list.viewport(), Qt::LeftButton, {}, QPoint(20, 5));
        EXPECT_FALSE(list.takeSkipNextClick());
    }
}

TEST_F(LogonListTest, ListMenuItemsInOrder) {
    state.settings.HideUsernames = 1; // the view-username item is shown only then
    LogonListView list(state, clip);
    const QStringList want = {
        "+&Add New Logon Page",
        "-",
        "+&Navigate && Logon",
        "+Cancel &Stalled Auto Or Direct Enter Navigate",
        "-",
        "+&Copy Set(s) (in Vellumark)",
        "+&Move Set(s) (in Vellumark) (copy && delete source)",
        "+&Paste Set(s) before selelected set",
        "-",
        "+&Delete Set(s)",
        "-",
        "+&Load Set To \"Enter Items Window\" (to edit)",
        "*Rename Title",
        "-",
        "+Move &Up",
        "+Move Do&wn",
        "+Move To &Top",
        "+Move To &Bottom",
        "-",
        "*Copy Usernam&e (clipboard)",
        "*Copy Passw&ord (clipboard) (warning: decrypted)",
        "*Copy Pa&ge Title (clipboard)",
        "*Copy U&RL Address (clipboard)",
        "-",
        "*View &Hidden Username (below)",
        "*&View Password (below)",
    };
    QStringList got; // "-" separator, "*" enabled, "+" disabled (a later feature)
    for (const QAction* a : list.listMenu()->actions())
        got << (a->isSeparator()
                    ? QStringLiteral("-")
                    : (a->isEnabled() ? QStringLiteral("*") : QStringLiteral("+")) + a->text());
    EXPECT_EQ(got, want);
    // These items are looked up by object name, separately from their texts.
    EXPECT_NE(list.menuAction("mnu1NavTo"), nullptr);
    EXPECT_NE(list.menuAction("mnu1ToBot"), nullptr);
}

TEST_F(LogonListTest, TitleEditRewritesOnlyThatTitle) {
    // The checks assume the edited second set's record starts at byte kRec and that its title
    // fills the record's first kTitleWidth bytes; every byte outside that window must stay the
    // same.
    const qsizetype kRec = LinksRecord::kSize;
    const struct {
        QString typed, stored;
    } cases[] = {
        {"Renamed Mail", "Renamed Mail"},
        {QString(200, QLatin1Char('x')), QString(180, QLatin1Char('x'))},
        {"Renamed Mail", "Renamed Mail"}, // unchanged: nothing is written
    };
    LogonListView list(state, clip);
    list.show();
    list.loadFolder(dir);
    for (const auto& c : cases) {
        const QByteArray before = bytesOf(linksFilePath(dir));
        editTitle(list, 1, c.typed);
        const QByteArray after = bytesOf(linksFilePath(dir));
        // The file keeps its size, so the title is rewritten in place rather than the file being
        // rebuilt.
        ASSERT_EQ(after.size(), before.size());
        EXPECT_EQ(after.left(kRec), before.left(kRec));
        EXPECT_EQ(after.mid(kRec + LinksRecord::kTitleWidth),
                  before.mid(kRec + LinksRecord::kTitleWidth));
        EXPECT_EQ(test::rowText(list, 1, 0), c.stored);
        EXPECT_EQ(list.rows()[1].text, c.stored);
        // Reading the file back confirms the stored title and that the set's username, Bank's
        // neighbour bob, is untouched.
        const LoadResult back = loadFolderList(dir, state.crypt, state.windowPassword, false);
        ASSERT_EQ(back.rows.size(), 3u);
        EXPECT_EQ(back.rows[1].text, c.stored);
        EXPECT_EQ(back.rows[1].tag, QStringLiteral("bob"));
    }
    EXPECT_TRUE(presenter.shown.empty());
}

TEST_F(LogonListTest, TitleEditFailureKeepsTheOldTitleAndSaysSo) {
    LogonListView list(state, clip);
    list.show();
    list.loadFolder(dir);
    // Something that is not a links file in its place (a file removed elsewhere is merged:
    // the edited set is kept).
    ASSERT_TRUE(QFile::remove(linksFilePath(dir)));
    // A directory at the links file's path makes the rewrite fail.
    ASSERT_TRUE(QDir().mkdir(linksFilePath(dir)));
    editTitle(list, 0, QStringLiteral("Lost"));
    EXPECT_EQ(test::rowText(list, 0, 0), QStringLiteral("Bank"));
    EXPECT_EQ(list.rows()[0].text, QStringLiteral("Bank"));
    ASSERT_EQ(presenter.shown.size(), 1u);
    // Style 1 is the style this error is expected to be shown with.
    EXPECT_EQ(presenter.shown[0].style, 1);
    EXPECT_TRUE(presenter.shown[0].text.startsWith("\r\n\r\nAn Error Occurred\r\n"));
    EXPECT_TRUE(presenter.shown[0].text.endsWith("(EdTitle)."));
    // After the failure the path must still be the directory, with no links file written over it.
    EXPECT_TRUE(QFileInfo(linksFilePath(dir)).isDir()); // nothing written in its place
}

TEST_F(LogonListTest, DamagedFileLoadsWhatItCanAndIsMarked) {
    // Record 2's title prefix is not a number; a partial record trails the file.
    QFile f(linksFilePath(dir));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // Offset kSize is the start of record 2, so these nine bytes overwrite the start of its title
    // field.
    ASSERT_TRUE(f.seek(LinksRecord::kSize));
    f.write("12345678x");
    ASSERT_TRUE(f.seek(f.size()));
    // These 100 bytes form a trailing partial record, which the message is expected to count.
    f.write(QByteArray(100, 'z'));
    f.close();

    LogonListView list(state, clip);
    list.loadFolder(dir);
    // All three records are still loaded despite the damage.
    EXPECT_EQ(list.rows().size(), 3u);
    EXPECT_TRUE(list.damagedLoad());
    ASSERT_EQ(presenter.shown.size(), 1u);
    const QString& text = presenter.shown[0].text;
    EXPECT_TRUE(text.contains("Damaged"));
    EXPECT_TRUE(text.contains("record 2"));
    EXPECT_TRUE(text.contains("100 bytes"));
    EXPECT_TRUE(text.endsWith("(LoadLv)."));

    // Editing a title rewrites one record in place and stays allowed.
    list.show();
    // Row 2 is the third set, which lies after the damaged record.
    editTitle(list, 2, QStringLiteral("Still Editable"));
    EXPECT_EQ(loadFolderList(dir, state.crypt, state.windowPassword, false).rows[2].text,
              QStringLiteral("Still Editable"));

    // The mark belongs to the folder loaded last.
    list.loadFolder(folder("clean"));
    EXPECT_FALSE(list.damagedLoad());
}

TEST_F(LogonListTest, ViewToggleAndColumnWidths) {
    state.settings.ListMode = 0;
    LogonListView list(state, clip);
    QSignalSpy modes(&list, &LogonListView::listModeChanged);
    list.applyColumnWidthsTwips({3000, 1500, 1200, 4500});
    const auto widths = list.columnWidthsTwips();
    // At 96 dpi this is 1440 / 96 = 15 twips, the most a width may drift after passing through
    // pixels.
    const double px = 1440.0 / list.logicalDpiX(); // one pixel in twips
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(widths[c], (std::array<float, 4>{3000, 1500, 1200, 4500})[c], px);

    // Mode 1 hides the header and every column but the title, and is written back to the settings.
    list.toggleListMode();
    EXPECT_EQ(list.listMode(), 1);
    EXPECT_EQ(state.settings.ListMode, 1);
    EXPECT_TRUE(list.isHeaderHidden());
    for (int c = 1; c < LogonListView::kColumns; ++c)
        EXPECT_TRUE(list.isColumnHidden(c));
    EXPECT_FALSE(list.isColumnHidden(0));
    // Hiding columns must not change their stored widths, so switching back restores the same
    // layout.
    EXPECT_EQ(list.columnWidthsTwips(), widths); // the hidden columns keep their widths

    list.toggleListMode();
    EXPECT_EQ(list.listMode(), 0);
    EXPECT_FALSE(list.isHeaderHidden());
    EXPECT_FALSE(list.isColumnHidden(3));
    EXPECT_EQ(list.columnWidthsTwips(), widths);
    // One listModeChanged per toggle, carrying the new mode: 1 and then 0.
    ASSERT_EQ(modes.count(), 2);
    EXPECT_EQ(modes.at(0).at(0).value<qint16>(), 1);
    EXPECT_EQ(modes.at(1).at(0).value<qint16>(), 0);
}

// A folder of some thousands of sets read from its links file: the view's model reads every
// cell from the one row vector the list holds (no copy of the rows per item), and selection
// and replaced rows work across the whole list.
TEST_F(LogonListTest, LargeFolderIsShownFromTheRowsThemselves) {
    constexpr int kSets = 4000;
    const QString big = folder(QStringLiteral("big"));
    std::vector<ListRow> written;
    {
        CryptSession session(state.crypt);
        for (int i = 0; i < kSets; ++i) {
            LinksRecord r;
            r.title = QStringLiteral("Site %1").arg(i);
            r.url = QStringLiteral("https://site-%1.example/login").arg(i);
            r.username = QStringLiteral("user%1").arg(i);
            // The methods cycle through 1, 2 and 3, so every icon occurs among the rows.
            r.method = qint16(1 + i % 3);
            r.passwordCipher =
                state.crypt.EncryptStr(QStringLiteral("pw%1").arg(i), state.windowPassword);
            r.userBox = QStringLiteral("login");
            r.userId = QStringLiteral("uid%1").arg(i);
            r.passBox = QStringLiteral("pw");
            r.passId = QStringLiteral("pid");
            // Each row is numbered one-based, as a load would number it.
            written.push_back(rowFromRecord(r, QString::number(i + 1), false));
        }
    }
    // All 4000 sets are written with one save, not appended one at a time.
    ASSERT_TRUE(saveFolderList(big, written, state.crypt, state.windowPassword).ok());

    // With usernames hidden, both the username and password columns are expected to show the mask.
    state.settings.HideUsernames = 1;
    LogonListView list(state, clip);
    list.resize(800, 300);
    list.show();
    list.loadFolder(big);
    ASSERT_EQ(list.rows().size(), size_t(kSets));
    EXPECT_FALSE(list.damagedLoad());

    const auto* model = qobject_cast<const LogonListModel*>(list.model());
    ASSERT_NE(model, nullptr);
    // The same address proves the model reads the view's own vector rather than a copy.
    EXPECT_EQ(&model->rows(), &list.rows()); // the rows are held once
    EXPECT_EQ(model->rowCount(), kSets);
    EXPECT_EQ(model->columnCount(), LogonListView::kColumns);
    // kSets is one past the last row, so its index must be invalid.
    EXPECT_FALSE(test::rowIndex(list, kSets).isValid());
    for (const int r : {0, 1, kSets - 1}) {
        SCOPED_TRACE(testing::Message() << "row " << r);
        const ListRow& row = list.rows()[size_t(r)];
        const QStringList want = {QStringLiteral("Site %1").arg(r),
                                  kMask,
                                  kMask,
                                  QStringLiteral("https://site-%1.example/login").arg(r),
                                  QStringLiteral("login"),
                                  QStringLiteral("uid%1").arg(r),
                                  QStringLiteral("pw"),
                                  QStringLiteral("pid")};
        for (int c = 0; c < LogonListView::kColumns; ++c) {
            EXPECT_EQ(test::rowText(list, r, c), want.at(c)) << "column " << c;
            // Column 0 comes from row.text and every other column from row.sub at the same
            // position.
            EXPECT_EQ(test::rowText(list, r, c), c == 0 ? row.text : row.sub[size_t(c)]);
        }
        EXPECT_EQ(row.icon, written[size_t(r)].icon);
        EXPECT_FALSE(test::rowIcon(list, r).isNull());
        // The model is flat, so no row has children.
        EXPECT_FALSE(list.model()->hasChildren(test::rowIndex(list, r)));
    }
    EXPECT_EQ(list.currentRow(), 0);
    // The last row lies far below what the view shows.
    EXPECT_FALSE(list.viewport()->rect().intersects(test::rowRect(list, kSets - 1)));

    // Usernames shown again are read from the rows in clear.
    state.settings.HideUsernames = 0;
    // The setting is read again only when applyHideUsernames is called.
    list.applyHideUsernames();
    EXPECT_EQ(test::rowText(list, kSets - 1, LogonListView::kUsername),
              QStringLiteral("user%1").arg(kSets - 1));

    // Selections over the whole list, and in an order of the caller's.
    std::vector<int> all(kSets);
    std::iota(all.begin(), all.end(), 0);
    list.selectRows(all);
    EXPECT_EQ(list.selectedRows(), all);
    // Indices out of range, -1 and kSets, are dropped and the rest come back sorted, while the
    // current row becomes the first index given.
    list.selectRows({kSets - 1, 5, 6, 7, -1, kSets});
    EXPECT_EQ(list.selectedRows(), (std::vector<int>{5, 6, 7, kSets - 1}));
    EXPECT_EQ(list.currentRow(), kSets - 1);

    // Rows put in place of the loaded ones are what the cells then show.
    std::vector<ListRow> rows = list.rows();
    rows.back().text = QStringLiteral("Changed");
    // Replacing the rows resets the current row and the selection to row 0.
    list.replaceRows(std::move(rows));
    EXPECT_EQ(test::rowText(list, kSets - 1, LogonListView::kTitle), QStringLiteral("Changed"));
    EXPECT_EQ(list.currentRow(), 0);
    EXPECT_EQ(list.selectedRows(), std::vector<int>{0});
}

} // namespace
