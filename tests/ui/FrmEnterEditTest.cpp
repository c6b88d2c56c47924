// The Enter/Edit window over a real folder, a real list and the page search over a fake
// internal browser: what add and replace leave in the links file and in the list.

#include "ui/dialogs/FrmEnterEdit.h"

#include "base/Module1.h"
#include "crypto/Ansi.h"
#include "logon/NavController.h"
#include "platform/SecretClipboard.h"
#include "support/FakeLocalBrowser.h"
#include "ui/LogonListFixture.h"
#include "ui/main/LogonListView.h"
#include "unit/StoreFixtures.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QToolButton>

#include <cstdio>
#include <memory>

using namespace vqx;
using vqx::test::SetFields;

namespace {

const QString kSite = QStringLiteral("https://shop.example/login");

QByteArray recordAt(const QByteArray& file, int recordNo) {
    return file.mid(qsizetype(recordNo - 1) * LinksRecord::kSize, LinksRecord::kSize);
}

class EnterEditTest : public test::StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        dir = folder(QStringLiteral("Shops"));
        for (int i = 1; i <= 3; ++i)
            addSet(dir, SetFields(QStringLiteral("Shop %1").arg(i),
                                  QStringLiteral("https://s%1.example/").arg(i),
                                  QStringLiteral("user%1").arg(i), QStringLiteral("pw%1").arg(i)));
        open();
    }

    // (Re)makes list, browser and window over the folder as it is on disk.
    void open() {
        window.reset();
        list = std::make_unique<LogonListView>(state, clipboard);
        list->loadFolder(dir);
        list->selectRows({0});
        nav = std::make_unique<NavController>(state);
        nav->setLocalBrowser(&browser);
        nav->setWaitStep(5);
        state.settings.LocalBrowser = 1;
        window = std::make_unique<FrmEnterEdit>(state, list.get(), nav.get());
        window->setTargetFolder(dir);
        window->setKeyboardHooks([this] { ++keyboardShown; }, [this] { ++keyboardClosed; });
        before = bytesOf(linksFilePath(dir));
    }

    QLineEdit* box(const char* name) const {
        return window->findChild<QLineEdit*>(QString::fromLatin1(name));
    }
    void type(const QString& title, const QString& user, const QString& password,
              const QString& url, qint16 method) {
        // Typed text has a buffer of its own (a literal's is never written by a wipe): a wipe
        // that reached a box would show in what is stored.
        box("Text1")->setText(secretCopy(title));
        box("Text2")->setText(secretCopy(user));
        box("Text3")->setText(secretCopy(password));
        box("Text4")->setText(secretCopy(url));
        window->findChild<QRadioButton*>(QStringLiteral("Option1_%1").arg(method - 1))
            ->setChecked(true);
    }
    // The logon page the user has filled in the internal browser.
    void showPage(bool passwordHasNames) {
        browser.page.pageUrl = kSite;
        browser.page.add(QStringLiteral("text"), QStringLiteral("q"), QStringLiteral("search"));
        browser.page.add(QStringLiteral("text"), QStringLiteral("login"), QStringLiteral("user"),
                         QStringLiteral("newuser"));
        browser.page.add(
            QStringLiteral("password"), passwordHasNames ? QStringLiteral("pass") : QString(),
            passwordHasNames ? QStringLiteral("pwd") : QString(), QStringLiteral("newpw"));
    }
    QStringList titlesOnDisk() {
        QStringList out;
        for (const ListRow& r : loadFolderList(dir, state.crypt, state.windowPassword, false).rows)
            out << r.text;
        return out;
    }
    QString clearPassword(const ListRow& row) {
        CryptSession session(state.crypt);
        return state.crypt.DecryptStr(row.passwordCipher().value_or(QString()),
                                      state.windowPassword);
    }

    QString dir;
    SecretClipboard clipboard;
    test::FakeLocalBrowser browser;
    std::unique_ptr<LogonListView> list;
    std::unique_ptr<NavController> nav;
    std::unique_ptr<FrmEnterEdit> window;
    QByteArray before;
    int keyboardShown = 0;
    int keyboardClosed = 0;
};

// Adding: the record goes after the last one and the row after the last row.
struct AddCase {
    const char* name;
    qint16 method;        // option chosen in the window
    bool suppress8;       // "Don't Show This Message" ticked earlier for the question
    bool page;            // the logon page is showing
    bool passwordNamed;   // its password input has a name and an id
    qint16 storedMethod;  // method of record 4 (0: nothing added)
    const char* idents;   // the field names stored, joined by "|"
    const char* firstMsg; // text the first message begins with
};

class EnterEditAdd : public EnterEditTest, public ::testing::WithParamInterface<AddCase> {};

TEST_P(EnterEditAdd, AppendsRecordFourAndRowFour) {
    const AddCase c = GetParam();
    if (c.suppress8)
        state.messages.MsgFlags[7] = QLatin1Char('1');
    else
        presenter.answerNext(kMsgYes);
    if (c.method == kAutoEnter)
        presenter.answerNext(kMsgOkay); // "If you are adding a new logon page ..."
    if (c.page)
        showPage(c.passwordNamed);
    type(QStringLiteral("  New Shop "), QStringLiteral("newuser"), QStringLiteral("newpw"),
         QStringLiteral(" ") + kSite + QStringLiteral(" "), c.method);

    window->Command1_Click();

    ASSERT_FALSE(presenter.shown.empty());
    EXPECT_TRUE(presenter.shown.front().text.startsWith(QString::fromLatin1(c.firstMsg)))
        << presenter.shown.front().text.toStdString();
    EXPECT_EQ(state.NavBusy, 0);
    const QByteArray after = bytesOf(linksFilePath(dir));
    if (c.storedMethod == 0) {
        EXPECT_EQ(after, before);
        EXPECT_EQ(list->rows().size(), 3u);
        EXPECT_EQ(box("Text3")->text(), QStringLiteral("newpw")); // kept for another try
        EXPECT_TRUE(presenter.shown.back().text.contains(QStringLiteral("Timed - Out")));
        return;
    }
    ASSERT_EQ(after.size(), 4 * LinksRecord::kSize);
    EXPECT_EQ(after.left(3 * LinksRecord::kSize), before); // records 1..3 untouched
    const std::vector<ListRow> disk =
        loadFolderList(dir, state.crypt, state.windowPassword, false).rows;
    ASSERT_EQ(disk.size(), 4u);
    const LinksRecord stored = disk[3].toRecord();
    EXPECT_EQ(stored.title, QStringLiteral("New Shop"));
    EXPECT_EQ(stored.url, kSite);
    EXPECT_EQ(clearPassword(disk[3]), QStringLiteral("newpw"));
    EXPECT_EQ(disk[3].icon, c.storedMethod);
    EXPECT_EQ(QStringList({stored.userBox, stored.userId, stored.passBox, stored.passId})
                  .join(QLatin1Char('|')),
              QString::fromLatin1(c.idents));

    ASSERT_EQ(list->rows().size(), 4u);
    EXPECT_EQ(list->rows()[3].text, QStringLiteral("New Shop"));
    EXPECT_EQ(list->rows()[3].keyNumber(), QStringLiteral("4"));
    EXPECT_EQ(list->rows()[3].icon, c.storedMethod);
    EXPECT_EQ(list->selectedRows(), std::vector<int>({3}));
    EXPECT_EQ(list->currentRow(), 3);
    EXPECT_EQ(window->findChild<QLineEdit*>(QStringLiteral("Text5"))->text(),
              QStringLiteral("New Shop"));
    EXPECT_TRUE(box("Text3")->text().isEmpty()); // the password does not stay in the box
    EXPECT_TRUE(presenter.shown.back().text.endsWith(
        QStringLiteral("New  Set  Was Added To The Main Window List.")));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EnterEditAdd,
    ::testing::Values(AddCase{"DirectEnter", kDirectEnter, false, false, false, kDirectEnter, "|||",
                              "Do You Want To Add This New"},
                      AddCase{"Message8SuppressedAddsWithoutAsking", kManualEnter, true, false,
                              false, kManualEnter, "|||", "\r\n\r\nOkay"},
                      AddCase{"AutoEnterFindsBothFields", kAutoEnter, false, true, true, kAutoEnter,
                              "login|user|pass|pwd", "Do You Want To Add This New"},
                      AddCase{"AutoEnterPasswordWithoutNamesGivesMethod2", kAutoEnter, false, true,
                              false, kDirectEnter, "login|user||", "Do You Want To Add This New"},
                      AddCase{"AutoEnterWithoutThePageTimesOut", kAutoEnter, true, false, false, 0,
                              "", "If you are adding"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EnterEditTest, AddAsksWithThePasswordMaskedAndNoMeansNothingChanges) {
    type(QStringLiteral("T"), QStringLiteral("u"), QStringLiteral("secret-pw"), kSite,
         kDirectEnter);
    presenter.answerNext(kMsgNo);
    window->Command1_Click();
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_FALSE(presenter.shown[0].text.contains(QStringLiteral("secret-pw")));
    EXPECT_TRUE(presenter.shown[0].text.contains(QStringLiteral("Password:  ooooooo")));
    EXPECT_EQ(bytesOf(linksFilePath(dir)), before);
    EXPECT_EQ(list->rows().size(), 3u);

    state.NavBusy = 1; // a navigate-and-enter waits
    window->Command1_Click();
    ASSERT_EQ(presenter.shown.size(), 2u);
    EXPECT_TRUE(presenter.shown[1].text.contains(QStringLiteral("You Already Have A Process")));
    EXPECT_EQ(bytesOf(linksFilePath(dir)), before);
    EXPECT_EQ(state.NavBusy, 1);
}

// Replacing row 2: record 2 is overwritten and nothing else; rows 1 and 3 keep their keys.
struct ReplaceCase {
    const char* name;
    bool replaceMethod; // "Replace  Logon  Method" ticked
    qint16 method;      // option chosen
    qint16 storedMethod;
    const char* idents;
};

class EnterEditReplace : public EnterEditTest, public ::testing::WithParamInterface<ReplaceCase> {};

TEST_P(EnterEditReplace, OverwritesOnlyRecordTwo) {
    const ReplaceCase c = GetParam();
    list->selectRows({1});
    window->Command3_Click(); // "Load  Boxes": the set's field names "login" and "pw"
    EXPECT_EQ(box("Text3")->text(), QStringLiteral("pw2"));
    type(QStringLiteral("Shop 2 new"), QStringLiteral("user2b"), QStringLiteral("pw2b"),
         QStringLiteral("https://s2.example/new"), c.method);
    window->findChild<QCheckBox*>(QStringLiteral("Check3"))->setChecked(c.replaceMethod);
    presenter.answerNext(kMsgYes);

    window->Command2_Click();

    const QByteArray after = bytesOf(linksFilePath(dir));
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(recordAt(after, 1), recordAt(before, 1));
    EXPECT_EQ(recordAt(after, 3), recordAt(before, 3));
    EXPECT_NE(recordAt(after, 2), recordAt(before, 2));
    const std::vector<ListRow> disk =
        loadFolderList(dir, state.crypt, state.windowPassword, false).rows;
    const LinksRecord stored = disk[1].toRecord();
    EXPECT_EQ(stored.title, QStringLiteral("Shop 2 new"));
    EXPECT_EQ(stored.username, QStringLiteral("user2b"));
    EXPECT_EQ(clearPassword(disk[1]), QStringLiteral("pw2b"));
    EXPECT_EQ(disk[1].icon, c.storedMethod);
    EXPECT_EQ(QStringList({stored.userBox, stored.userId, stored.passBox, stored.passId})
                  .join(QLatin1Char('|')),
              QString::fromLatin1(c.idents));

    ASSERT_EQ(list->rows().size(), 3u);
    QStringList keys;
    for (const ListRow& r : list->rows())
        keys << r.keyNumber().value_or(QString());
    EXPECT_EQ(keys, QStringList({"1", "2", "3"}));
    EXPECT_EQ(list->rows()[1].text, QStringLiteral("Shop 2 new"));
    EXPECT_EQ(list->currentRow(), 1);
    EXPECT_TRUE(presenter.shown.back().text.endsWith(
        QStringLiteral(" Set  Was Replaced On The Main Window List.")));
}

INSTANTIATE_TEST_SUITE_P(Cases, EnterEditReplace,
                         ::testing::Values(ReplaceCase{"KeepsOldMethodAndLoadedNames", false,
                                                       kManualEnter, kAutoEnter, "login||pw|"},
                                           ReplaceCase{"ReplaceMethodDirectEmptiesNames", true,
                                                       kDirectEnter, kDirectEnter, "|||"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The folder's file changed elsewhere (a sync tool) after the list read it: an add keeps the
// set added there, and a replace after the records were reordered there replaces the set the
// user loaded, found by its content, not the record at its old place.
TEST_F(EnterEditTest, WritesMergeWithAFileChangedElsewhere) {
    const auto renameOver = [this](const QByteArray& bytes) {
        const QString tmpFile = joinPath(dir, QStringLiteral(".sync.tmp"));
        ASSERT_TRUE(test::putFile(tmpFile, bytes));
        ASSERT_EQ(::rename(QFile::encodeName(tmpFile).constData(),
                           QFile::encodeName(linksFilePath(dir)).constData()),
                  0);
    };
    addSet(dir, SetFields(QStringLiteral("Elsewhere"), QStringLiteral("https://e.example/"),
                          QStringLiteral("eve"), QStringLiteral("pwe")));
    presenter.answerNext(kMsgYes);
    type(QStringLiteral("New Shop"), QStringLiteral("newuser"), QStringLiteral("newpw"), kSite,
         kDirectEnter);
    window->Command1_Click();
    // Both follow Shop 3, as they did on their sides; ours first.
    EXPECT_EQ(titlesOnDisk(), QStringList({"Shop 1", "Shop 2", "Shop 3", "New Shop", "Elsewhere"}));
    EXPECT_EQ(list->rows().size(), 5u);
    EXPECT_EQ(list->rows()[size_t(list->currentRow())].text, QStringLiteral("New Shop"));

    list->selectRows({1}); // Shop 2
    window->Command3_Click();
    type(QStringLiteral("Shop 2 new"), QStringLiteral("user2"), QStringLiteral("pw2b"),
         QStringLiteral("https://s2.example/"), kDirectEnter);
    const QByteArray file = bytesOf(linksFilePath(dir));
    renameOver(recordAt(file, 5) + recordAt(file, 4) + recordAt(file, 3) + recordAt(file, 2) +
               recordAt(file, 1));
    presenter.answerNext(kMsgYes);
    window->Command2_Click();
    EXPECT_EQ(titlesOnDisk(),
              QStringList({"Elsewhere", "New Shop", "Shop 3", "Shop 2 new", "Shop 1"}));
    EXPECT_EQ(list->rows()[size_t(list->currentRow())].text, QStringLiteral("Shop 2 new"));
}

// A full disk: the file and the list stay as they were, and the user is told.
struct FullDiskCase {
    const char* name;
    bool replace;
    const char* message;
};

class EnterEditFullDisk : public EnterEditTest,
                          public ::testing::WithParamInterface<FullDiskCase> {};

TEST_P(EnterEditFullDisk, LeavesFileAndListUnchanged) {
    const FullDiskCase c = GetParam();
    // The folder becomes a small file system holding the three sets, then full.
    const QString full = folder(QStringLiteral("Full"));
    test::SmallFileSystem fs(full, 64 * 1024);
    if (!fs.ok())
        GTEST_SKIP() << "mounting a tmpfs needs root";
    ASSERT_TRUE(test::putFile(linksFilePath(full), before));
    ASSERT_TRUE(fs.fill());
    dir = full;
    open();
    ASSERT_EQ(list->rows().size(), 3u);
    list->selectRows({1});
    type(QStringLiteral("T"), QStringLiteral("u"), QStringLiteral("p"), kSite, kManualEnter);
    presenter.answerNext(kMsgYes);

    if (c.replace)
        window->Command2_Click();
    else
        window->Command1_Click();

    EXPECT_EQ(bytesOf(linksFilePath(dir)), before);
    ASSERT_EQ(list->rows().size(), 3u);
    EXPECT_EQ(list->rows()[1].text, QStringLiteral("Shop 2"));
    ASSERT_EQ(presenter.shown.size(), 2u);
    EXPECT_TRUE(presenter.shown[1].text.contains(QString::fromLatin1(c.message)));
    EXPECT_TRUE(presenter.shown[1].text.contains(QStringLiteral("No space left on device")));
    EXPECT_EQ(box("Text3")->text(), QStringLiteral("p")); // kept for another try
    EXPECT_EQ(state.NavBusy, 0);
    QStringList names = QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Unsorted);
    names.sort();
    EXPECT_EQ(names, QStringList({"VelURL.dab", "filler"})); // no half-written file left
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EnterEditFullDisk,
    ::testing::Values(FullDiskCase{"Add", false, "Error, Unable To Add Addrress \r\n(command1)"},
                      FullDiskCase{"Replace", true, "An Error Occurred Adding \r\nUsername Info"}),
    [](const auto& info) { return std::string(info.param.name); });

// The window never writes a folder other than the one the list shows.
TEST_F(EnterEditTest, RefusesWhenTheListShowsAnotherFolder) {
    const QString other = folder(QStringLiteral("Other"));
    addSet(other, SetFields(QStringLiteral("O1"), kSite, QStringLiteral("u"), QStringLiteral("p")));
    list->loadFolder(other); // the list moved on, the window was not told
    list->selectRows({0});
    const QByteArray otherBefore = bytesOf(linksFilePath(other));
    type(QStringLiteral("T"), QStringLiteral("u"), QStringLiteral("p"), kSite, kManualEnter);
    presenter.answerNext(kMsgYes);
    window->Command2_Click();
    EXPECT_EQ(bytesOf(linksFilePath(dir)), before);
    EXPECT_EQ(bytesOf(linksFilePath(other)), otherBefore);
    EXPECT_TRUE(presenter.texts().join(QString()).contains(QStringLiteral("An Error Occurred")));

    window->retarget(other); // what the main window does on a folder change
    presenter.answerNext(kMsgYes);
    window->Command2_Click();
    EXPECT_EQ(bytesOf(linksFilePath(dir)), before);
    EXPECT_EQ(titlesOnDisk(), QStringList({"Shop 1", "Shop 2", "Shop 3"}));
    EXPECT_EQ(loadFolderList(other, state.crypt, state.windowPassword, false).rows[0].text,
              QStringLiteral("T"));
}

// A set's address is opened in a browser: one that is not a web address (http, https or a local
// file) is refused before anything is asked or written, and the boxes keep what was typed. No
// address, and one without a scheme, are stored.
TEST_F(EnterEditTest, RefusesAnAddressThatIsNotAWebAddress) {
    struct Case {
        const char* url;
        bool replace; // "== Replace  Selected  Set ==" on row 2, else "==  Add  New  Set  =="
        bool stored;
    };
    const Case cases[] = {
        {"javascript:alert(document.cookie)", false, false},
        {"data:text/html,<script>alert(1)</script>", false, false},
        {"https://", false, false},
        {"JavaScript:void(0)", true, false},
        {"ftp://files.example/", true, false},
        {"www.example.com/login", false, true},
        {"/home/al/logon.htm", true, true},
        {"", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        presenter.shown.clear();
        before = bytesOf(linksFilePath(dir));
        list->selectRows({1});
        const QString url = QString::fromLatin1(c.url);
        type(QStringLiteral("Site"), QStringLiteral("al"), QStringLiteral("pw"), url, kManualEnter);
        if (c.stored)
            presenter.answerNext(kMsgYes); // "Do You Want To ..."
        if (c.replace)
            window->Command2_Click();
        else
            window->Command1_Click();
        EXPECT_EQ(state.NavBusy, 0);
        if (!c.stored) {
            ASSERT_EQ(presenter.shown.size(), 1u);
            EXPECT_TRUE(presenter.shown[0].text.contains(
                QStringLiteral("The URL Address Is Not A Web Address.")))
                << presenter.shown[0].text.toStdString();
            EXPECT_EQ(bytesOf(linksFilePath(dir)), before);
            EXPECT_EQ(box("Text4")->text(), url);
            EXPECT_EQ(box("Text3")->text(), QStringLiteral("pw"));
            continue;
        }
        EXPECT_FALSE(presenter.texts().join(QString()).contains(QStringLiteral("Not A Web")));
        const std::vector<ListRow> disk =
            loadFolderList(dir, state.crypt, state.windowPassword, false).rows;
        ASSERT_FALSE(disk.empty());
        const ListRow& written = c.replace ? disk[1] : disk.back();
        EXPECT_EQ(written.toRecord().title, QStringLiteral("Site"));
        EXPECT_EQ(written.toRecord().url, FixURL(url));
    }
}

TEST_F(EnterEditTest, ControlsAndTheKeyboardBox) {
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Vellumark QX - Enter-Edit Items"));
    const std::pair<const char*, int> limits[] = {
        {"Text1", 180}, {"Text2", 96}, {"Text3", 96}, {"Text4", 1800}};
    for (const auto& [name, limit] : limits)
        EXPECT_EQ(box(name)->maxLength(), limit) << name;
    EXPECT_TRUE(window->findChild<QRadioButton*>(QStringLiteral("Option1_0"))->isChecked());
    EXPECT_FALSE(window->findChild<QCheckBox*>(QStringLiteral("Check3"))->isChecked());
    EXPECT_EQ(box("Text3")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(box("Text3")->font().family(), QStringLiteral("Arial Black"));
    window->Label3_Click();
    EXPECT_EQ(box("Text3")->echoMode(), QLineEdit::Normal);
    window->Label3_Click();
    EXPECT_EQ(box("Text3")->echoMode(), QLineEdit::Password);

    state.settings.CompanionWithEdit = 1;
    window->Form_Activate(); // first activation: the keyboard starts with the window
    EXPECT_TRUE(window->findChild<QCheckBox*>(QStringLiteral("Check1"))->isChecked());
    EXPECT_EQ(keyboardShown, 1);
    EXPECT_EQ(window->findChild<QLineEdit*>(QStringLiteral("Text5"))->text(),
              QStringLiteral("Shop 1"));
    EXPECT_EQ(window->findChild<QPushButton*>(QStringLiteral("Command1"))->toolTip(),
              QStringLiteral("Adds The New List Item Set Which Will Use Selected Logon Method"));
    window->findChild<QCheckBox*>(QStringLiteral("Check1"))->click(); // unticked
    EXPECT_EQ(state.settings.CompanionWithEdit, 0);
    EXPECT_EQ(keyboardClosed, 1);
}

} // namespace

// The button beside the password box fills it with a password of the chosen length drawn
// from the chosen classes only, each of them present; the choice goes into the settings given
// (our own file's), and the box stays masked until the label shows it.
TEST_F(EnterEditTest, TheGeneratorFollowsTheChosenLengthAndClasses) {
    OwnSettings own;
    own.GenLength = 12;
    window->setGeneratorSettings(&own);
    auto* length = window->findChild<QSpinBox*>(QStringLiteral("genLength"));
    const auto classBox = [&](const char* name) {
        return window->findChild<QCheckBox*>(QString::fromLatin1(name));
    };
    ASSERT_NE(length, nullptr);
    EXPECT_EQ(length->value(), 12);
    EXPECT_EQ(length->maximum(), 64); // within the box's 96 and our settings' range

    struct Case {
        int length;
        bool lower, upper, digits, symbols;
        const char* alphabet; // a regular expression class of what may come
    };
    const Case cases[] = {
        {20, true, true, true, true, "[!-~]"},
        {4, false, false, true, false, "[0-9]"},
        {64, true, false, false, true, "[a-z!-/:-@\\[-`{-~]"},
        {16, false, true, true, false, "[A-Z0-9]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alphabet);
        length->setValue(c.length);
        const bool want[] = {c.lower, c.upper, c.digits, c.symbols};
        const char* names[] = {"genLower", "genUpper", "genDigits", "genSymbols"};
        for (int pass = 0; pass < 2; ++pass) // the last class on cannot be taken off first
            for (int i = 0; i < 4; ++i)
                classBox(names[i])->setChecked(want[i]);
        EXPECT_EQ(own.GenLength, c.length);
        EXPECT_EQ(own.GenLower, c.lower);
        EXPECT_EQ(own.GenSymbols, c.symbols);
        window->findChild<QToolButton*>(QStringLiteral("generatePassword"))->click();
        const QString got = box("Text3")->text();
        EXPECT_EQ(got.size(), c.length);
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^%1+$").arg(QLatin1String(c.alphabet)))
                        .match(got)
                        .hasMatch())
            << got.toStdString();
        const char* classes[] = {"[a-z]", "[A-Z]", "[0-9]", "[^a-zA-Z0-9]"};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(got.contains(QRegularExpression(QLatin1String(classes[i]))), want[i])
                << classes[i];
        EXPECT_EQ(box("Text3")->echoMode(), QLineEdit::Password);
    }
    // Taking off the only class left keeps it.
    classBox("genDigits")->setChecked(true);
    for (const char* name : {"genLower", "genUpper", "genSymbols", "genDigits"})
        classBox(name)->setChecked(false);
    EXPECT_TRUE(classBox("genDigits")->isChecked());
    EXPECT_TRUE(own.GenDigits);

    // Shown, a new password comes masked.
    window->Label3_Click();
    window->findChild<QToolButton*>(QStringLiteral("generatePassword"))->click();
    EXPECT_EQ(box("Text3")->echoMode(), QLineEdit::Password);
}
