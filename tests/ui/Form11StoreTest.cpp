// Changing and resetting the window password from the main window's password panel.

#include "ui/main/Form11.h"

#include "app/AppState.h"
#include "app/PasswordChange.h"
#include "app/Unlock.h"
#include "backup/BackupOps.h"
#include "backup/FileSets.h"
#include "base/OleDate.h"
#include "base/PasswordRecord.h"
#include "fs/FileIo.h"
#include "fs/FolderTree.h"
#include "store/FolderList.h"
#include "store/MovedSets.h"
#include "support/FakeSecretStore.h"
#include "support/ScriptedPresenter.h"
#include "ui/dialogs/Form4.h"
#include "ui/main/Form11Edit.h"
#include "unit/StoreFixtures.h"

#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace vqx;

namespace {

const QString kOld = QStringLiteral("Secret 1");
const QString kNew = QStringLiteral("Zweites Geheimnis");

// A store with sets in the root and in a folder, a back-up set and an undo set, all under kOld,
// and the main window over it.
struct Window {
    QTemporaryDir tmp;
    test::ScriptedPresenter presenter;
    AppState state;
    std::unique_ptr<Form11> form;
    QString backupDir;

    Window() {
        state.paths = AppPaths::forAppData(tmp.path(), tmp.filePath(QStringLiteral("data")));
        backupDir = tmp.filePath(QStringLiteral("backup"));
        state.messages.setPresenter(&presenter);
        state.settings.StartState = 2;
        state.settings.MsgFlags = defaultMsgFlags();
        state.settings.BackupDir = backupDir;
        makeSet(state.paths.appDataDir, 6);
        makeSet(backupDir, 2);
        makeSet(joinPath(state.paths.appDataDir, kUndoDirName), 1);
    }
    ~Window() {
        if (form)
            form->close();
    }
    void makeSet(const QString& base, int sets) {
        const QString root = joinPath(base, kDataRootName);
        EXPECT_TRUE(makeOwnerDir(joinPath(root, QStringLiteral("Shops"))).ok());
        CryptSession session(state.crypt);
        EXPECT_TRUE(PasswordRecord::make(state.crypt, kOld, kDefaultCheckValue)
                        .writeFile(joinPath(base, kPasswordFileName))
                        .ok());
        for (int n = 0; n < sets; ++n) {
            LinksRecord r;
            r.title = QStringLiteral("Site %1").arg(n);
            r.url = QStringLiteral("https://site%1.example/").arg(n);
            r.passwordCipher = state.crypt.EncryptStr(QStringLiteral("pw%1").arg(n), kOld);
            EXPECT_TRUE(appendRecord(n % 2 ? root : joinPath(root, QStringLiteral("Shops")), r,
                                     state.crypt, kOld)
                            .ok());
        }
    }
    bool opens(const QString& base, const QString& password) {
        const auto rec = PasswordRecord::readFile(joinPath(base, kPasswordFileName));
        if (!rec || !rec->has_value())
            return false;
        CryptSession session(state.crypt);
        return (**rec).opensWith(state.crypt, password);
    }
    Form11& open() {
        form = std::make_unique<Form11>(state);
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        form->Form_Activate();
        return *form;
    }
    template <typename W> W* child(const char* name) const {
        W* w = form->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QLineEdit* box() const { return child<QLineEdit>("Text4"); }
    // Types into the password box and presses a button of the panel.
    void press(const char* button, const QString& text) {
        box()->setText(text); // not typed key by key: QTest has no keys beyond ASCII
        QTest::mouseClick(child<QPushButton>(button), Qt::LeftButton);
    }
    std::map<QString, QByteArray> files() const {
        std::map<QString, QByteArray> out;
        QDirIterator it(tmp.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString p = it.next();
            out[p] = test::fileBytes(p);
        }
        return out;
    }
};

} // namespace

TEST(Form11Store, ChangePasswordReencryptsTheStoreAndTheBackupAndDropsTheUndoSet) {
    Window w;
    w.presenter.answerNext(kMsgOkay); // now the new one
    w.presenter.answerNext(kMsgOkay); // again
    w.presenter.answerNext(kMsgOkay); // in effect
    w.presenter.answerNext(kMsgYes);  // apply it to the back-up set
    Form11& form = w.open();
    // What the window shows while it re-encrypts: the progress bar, and events are handled.
    int progressMax = -1;
    bool progressShown = false;
    w.press("Command4", kOld);
    EXPECT_TRUE(w.box()->text().isEmpty());
    w.press("Command4", QStringLiteral("  ") + kNew);
    QTimer::singleShot(0, &form, [&] {
        auto* bar = w.child<QProgressBar>("ProgressBar1");
        progressShown = bar->isVisible();
        progressMax = bar->maximum();
    });
    w.press("Command3", kNew); // "Enter" hands the press over while a change is under way

    EXPECT_EQ(w.presenter.texts(),
              (QStringList{enterNewPasswordMessage(), enterNewPasswordAgainMessage(),
                           newPasswordInEffectMessage(), backupQuestionMessage(),
                           backupAppliedMessage(true)}));
    EXPECT_EQ(w.presenter.shown[3].style, 4);
    EXPECT_TRUE(progressShown);
    EXPECT_EQ(progressMax, 3); // two links files and the password file
    EXPECT_FALSE(w.child<QProgressBar>("ProgressBar1")->isVisible());
    EXPECT_EQ(w.state.windowPassword, kNew);
    EXPECT_TRUE(w.state.unlocked);
    EXPECT_TRUE(w.opens(w.state.paths.appDataDir, kNew));
    EXPECT_TRUE(w.opens(w.backupDir, kNew));
    const QString undo = joinPath(w.state.paths.appDataDir, kUndoDirName);
    EXPECT_FALSE(QFileInfo::exists(joinPath(undo, kPasswordFileName)));
    EXPECT_FALSE(QFileInfo::exists(joinPath(undo, kDataRootName)));
    // Tree and list reloaded, and the sets read under the new password.
    ASSERT_EQ(form.treeView()->topLevelItemCount(), 1);
    ASSERT_EQ(form.listView()->rows().size(), 3u);
    EXPECT_EQ(form.listView()->rows()[0].text, QStringLiteral("Site 1"));
    const LoadResult shops = loadFolderList(
        joinPath(w.state.paths.dataRoot, QStringLiteral("Shops")), w.state.crypt, kNew, false);
    ASSERT_EQ(shops.rows.size(), 3u);
    EXPECT_EQ(shops.rows[2].text, QStringLiteral("Site 4"));
}

TEST(Form11Store, DecliningTheBackupQuestionLeavesTheBackupUnderTheOldPassword) {
    Window w;
    w.open();
    w.press("Command4", kOld);
    w.press("Command4", kNew);
    w.press("Command4", kNew); // the question gets the cautious "No"
    EXPECT_TRUE(w.opens(w.state.paths.appDataDir, kNew));
    EXPECT_TRUE(w.opens(w.backupDir, kOld));
    EXPECT_EQ(w.presenter.texts().last(), backupQuestionMessage());
}

TEST(Form11Store, WrongEntriesCountWithTheUnlocksAndTheFifthEndsTheProgram) {
    Window w;
    Form11& form = w.open();
    w.press("Command3", QStringLiteral("wrong"));
    for (int n = 2; n <= 5; ++n) {
        w.press("Command4", QStringLiteral("wrong"));
        EXPECT_EQ(w.presenter.texts().last(), currentPasswordWrongMessage(qint16(n)));
        EXPECT_EQ(form.isVisible(), n < 5) << n;
    }
    EXPECT_TRUE(w.opens(w.state.paths.appDataDir, kOld));
}

TEST(Form11Store, NewPasswordsThatCannotBeTakenAreRefused) {
    struct Case {
        const char* what;
        QString first, second;
        QString message;
        bool awaitsNewAgain; // still asking for the new password (else back to the start)
    };
    const Case cases[] = {
        {"outside the code page", QStringLiteral("пароль"), {}, passwordNotStorableMessage(), true},
        {"empty", QStringLiteral("   "), {}, newPasswordRefusedMessage(), true},
        {"typed differently", kNew, kNew + QStringLiteral("x"), newPasswordsDifferMessage(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Window w;
        w.open();
        const auto before = w.files();
        w.press("Command4", kOld);
        w.press("Command4", c.first);
        if (!c.second.isEmpty())
            w.press("Command4", c.second);
        EXPECT_EQ(w.presenter.texts().last(), c.message);
        EXPECT_EQ(w.files(), before);
        EXPECT_FALSE(w.state.unlocked);
        // The next press is taken as the new password, or as the current one again.
        w.press("Command4", c.awaitsNewAgain ? kNew : kOld);
        EXPECT_EQ(w.presenter.texts().last(),
                  c.awaitsNewAgain ? enterNewPasswordAgainMessage() : enterNewPasswordMessage());
    }
}

TEST(Form11Store, WithoutAPasswordFileNothingHappens) {
    Window w;
    QFile::remove(w.state.paths.passwordFile);
    w.open();
    w.press("Command4", kOld);
    EXPECT_EQ(w.presenter.texts(), QStringList{noPasswordFileMessage()});
}

TEST(Form11Store, AFailedReencryptionKeepsTheOldPasswordInForce) {
    Window w;
    Form11& form = w.open();
    w.press("Command4", kOld);
    w.press("Command4", kNew);
    const auto before = w.files();
    {
        test::FileSizeLimit full(LinksRecord::kSize); // smaller than a links file
        w.press("Command4", kNew);
    }
    EXPECT_EQ(w.presenter.texts().last(), unableToCreatePasswordMessage());
    EXPECT_EQ(w.files(), before);
    EXPECT_TRUE(form.isVisible()); // nothing changed, so nothing ends
    EXPECT_FALSE(w.state.unlocked);
    w.press("Command3", kOld);
    EXPECT_TRUE(w.state.unlocked);
}

TEST(Form11Store, ClosingDuringTheReencryptionWaitsForItsEnd) {
    Window w;
    Form11& form = w.open();
    w.press("Command4", kOld);
    w.press("Command4", kNew);
    bool stillOpen = false;
    QTimer::singleShot(0, &form, [&] {
        form.close();
        stillOpen = form.isVisible();
    });
    w.press("Command4", kNew);
    EXPECT_TRUE(stillOpen);
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(w.opens(w.state.paths.appDataDir, kNew));
}

TEST(Form11Store, ResetMovesTheOldFilesAsideAndRestoresTheDefaultPassword) {
    Window w;
    Form11& form = w.open();
    const auto before = w.files();
    w.press("Command5", QString()); // the warning gets "No"
    EXPECT_EQ(w.presenter.texts(), QStringList{deletePasswordWarning()});
    EXPECT_EQ(w.presenter.shown[0].style, 4);
    EXPECT_EQ(w.files(), before);
    EXPECT_FALSE(w.child<QPushButton>("Command5")->isEnabled());
    EXPECT_TRUE(form.isVisible());

    w.child<QPushButton>("Command5")->setEnabled(true);
    w.presenter.answerNext(kMsgYes);
    const QDateTime start = QDateTime::currentDateTime().addSecs(-1);
    w.press("Command5", QString());
    EXPECT_FALSE(form.isVisible());
    const QStringList kept =
        QDir(w.state.paths.appDataDir).entryList({QStringLiteral("Password Reset *")}, QDir::Dirs);
    ASSERT_EQ(kept.size(), 1);
    const QString keptDir = joinPath(w.state.paths.appDataDir, kept[0]);
    EXPECT_EQ(w.presenter.texts().last(), passwordResetMessage(keptDir));
    EXPECT_TRUE(w.opens(keptDir, kOld));
    EXPECT_EQ(
        loadFolderList(joinPath(keptDir, kDataRootName), w.state.crypt, kOld, false).rows.size(),
        3u);
    EXPECT_TRUE(w.opens(w.state.paths.appDataDir, kDefaultWindowPassword));
    EXPECT_TRUE(QFileInfo(w.state.paths.dataRoot).isDir());
    EXPECT_FALSE(QFileInfo::exists(linksFilePath(w.state.paths.dataRoot)));
    // The back-up set is left alone (the undo set goes with the close, as at every close);
    // the time is recorded in the settings file.
    EXPECT_TRUE(w.opens(w.backupDir, kOld));
    const auto settings = Settings::readFile(w.state.paths.settingsFile);
    ASSERT_TRUE(settings.ok());
    EXPECT_GE(fromOleDate(settings->PassDeleteTime), start);
}

namespace {

QAction* menuItem(Form11& form, const char* name) {
    return form.mainMenu()->findChild<QAction*>(QString::fromLatin1(name));
}

// The set below a base as bytes: password file and links files by relative path.
std::map<QString, QByteArray> setOf(const QString& base) {
    std::map<QString, QByteArray> out;
    QDirIterator it(base, {kPasswordFileName, kLinksFileName}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        if (!p.contains(QStringLiteral("/UnDo/")))
            out[QDir(base).relativeFilePath(p)] = test::fileBytes(p);
    }
    return out;
}

} // namespace

TEST(Form11Store, BackUpAsksReplacesTheBackupSetAndSaysDone) {
    Window w;
    Form11& form = w.open();
    w.press("Command3", kOld);
    w.state.settings.BackupDir.clear();
    menuItem(form, "mnu2BUfiles")->trigger();
    ASSERT_EQ(w.presenter.shown.size(), 1u);
    EXPECT_TRUE(w.presenter.texts()[0].contains(
        QStringLiteral("You Can Not Back-Up Files Until You Select ")));

    w.state.settings.BackupDir = w.backupDir;
    w.presenter.answerNext(kMsgYes);
    menuItem(form, "mnu2BUfiles")->trigger();
    ASSERT_EQ(w.presenter.shown.size(), 3u);
    EXPECT_EQ(w.presenter.shown[1].style, 4);
    // The design's texts, then the back-up set's directory and date.
    EXPECT_TRUE(w.presenter.texts()[1].contains(
        QStringLiteral("be repalced with your current set of files)\r\nDirectory: ") + w.backupDir +
        QStringLiteral("\r\nSet Dated: ")));
    EXPECT_EQ(w.presenter.shown[2].style, 2);
    EXPECT_EQ(w.presenter.texts()[2],
              QStringLiteral("\r\n\r\n\r\nBack-Up Done.\r\n\r\nDirectory: %1\r\nSet Dated: %2")
                  .arg(w.backupDir, regionalDateTime(*fileSetDate(w.backupDir))));
    EXPECT_EQ(setOf(w.backupDir), setOf(w.state.paths.appDataDir));

    // With the question and the done message switched off it asks nothing and says nothing.
    w.state.messages.MsgFlags[0] = QLatin1Char('1');
    w.state.messages.MsgFlags[1] = QLatin1Char('1');
    menuItem(form, "mnu2BUfiles")->trigger();
    EXPECT_EQ(w.presenter.shown.size(), 3u);
}

TEST(Form11Store, RestoreUnderAnotherPasswordLocksAndUndoBringsTheSetBack) {
    Window w;
    // The back-up set was saved under another password.
    QDir(w.backupDir).removeRecursively();
    const QString other = QStringLiteral("Backup Pass");
    {
        CryptSession session(w.state.crypt);
        ASSERT_TRUE(makeOwnerDir(joinPath(w.backupDir, kDataRootName)).ok());
        ASSERT_TRUE(PasswordRecord::make(w.state.crypt, other, kDefaultCheckValue)
                        .writeFile(joinPath(w.backupDir, kPasswordFileName))
                        .ok());
        LinksRecord r;
        r.title = QStringLiteral("From The Back-Up");
        r.url = QStringLiteral("https://backup.example/");
        ASSERT_TRUE(
            appendRecord(joinPath(w.backupDir, kDataRootName), r, w.state.crypt, other).ok());
    }
    const auto current = setOf(w.state.paths.appDataDir);
    Form11& form = w.open();
    w.press("Command3", kOld);
    w.presenter.answerNext(kMsgYes);
    menuItem(form, "mnu2BURestore")->trigger();
    EXPECT_EQ(setOf(w.state.paths.appDataDir), setOf(w.backupDir));
    EXPECT_TRUE(menuItem(form, "mnu2BUundo")->isVisible());
    EXPECT_FALSE(w.state.unlocked);
    EXPECT_TRUE(w.state.windowPassword.isEmpty());
    EXPECT_TRUE(w.child<QWidget>("Picture2")->isVisibleTo(&form));
    EXPECT_EQ(w.presenter.texts().last(), restoredSetPasswordMessage());
    w.press("Command3", other);
    ASSERT_TRUE(w.state.unlocked);
    ASSERT_EQ(form.listView()->rows().size(), 1u);
    EXPECT_EQ(form.listView()->rows()[0].text, QStringLiteral("From The Back-Up"));

    const QString undoDir = undoDirOf(w.state.paths.appDataDir);
    const std::optional<QDateTime> undoDate = fileSetDate(undoDir);
    ASSERT_TRUE(undoDate.has_value());
    w.presenter.answerNext(kMsgYes);
    menuItem(form, "mnu2BUundo")->trigger();
    // The question names the set the undo brings back (a message on its password follows).
    EXPECT_EQ(w.presenter.texts()
                  .filter(QStringLiteral("Previous Set Of Files?\r\n\r\nDirectory: %1\r\nSet "
                                         "Dated: %2")
                              .arg(undoDir, regionalDateTime(*undoDate)))
                  .size(),
              1);
    EXPECT_EQ(setOf(w.state.paths.appDataDir), current);
    EXPECT_FALSE(menuItem(form, "mnu2BUundo")->isVisible());
    EXPECT_FALSE(w.state.unlocked); // the earlier set has the earlier password
    w.press("Command3", kOld);
    EXPECT_TRUE(w.state.unlocked);
    EXPECT_FALSE(undoRefusal(w.state.paths.appDataDir).isEmpty()); // used up
}

TEST(Form11Store, RestoreRefusalsAndTheUndoSetGoesAtClose) {
    Window w;
    Form11& form = w.open();
    w.press("Command3", kOld);
    QFile::remove(joinPath(w.backupDir, kPasswordFileName));
    menuItem(form, "mnu2BURestore")->trigger();
    EXPECT_EQ(w.presenter.texts().last(), restoreRefusal(w.backupDir));
    EXPECT_TRUE(w.presenter.texts().last().endsWith(QStringLiteral("(Ini File Missing)")));

    // A restore of a set under the same password: the tree is rebuilt and it says done.
    {
        CryptSession session(w.state.crypt);
        ASSERT_TRUE(PasswordRecord::make(w.state.crypt, kOld, kDefaultCheckValue)
                        .writeFile(joinPath(w.backupDir, kPasswordFileName))
                        .ok());
    }
    // The set is named by its directory and the date its files were written.
    const QDateTime backupDate(QDate(2024, 3, 5), QTime(14, 30, 15));
    for (const QString& f : {joinPath(w.backupDir, kPasswordFileName),
                             joinPath(joinPath(w.backupDir, kDataRootName), kLinksFileName)}) {
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(backupDate, QFileDevice::FileModificationTime));
    }
    w.presenter.answerNext(kMsgYes);
    menuItem(form, "mnu2BURestore")->trigger();
    const QString named = QStringLiteral("\r\nDirectory: %1\r\nSet Dated: %2")
                              .arg(w.backupDir, regionalDateTime(backupDate));
    EXPECT_TRUE(w.presenter.texts()[w.presenter.texts().size() - 2].endsWith(
        QStringLiteral("Until You Close Vellumark)\r\n") + named));
    EXPECT_EQ(w.presenter.texts().last(), QStringLiteral("\r\n\r\n\r\nRestore Done.\r\n") + named);
    EXPECT_TRUE(w.state.unlocked);
    EXPECT_EQ(form.listView()->rows().size(), 1u); // the back-up's root holds one set
    EXPECT_TRUE(undoRefusal(w.state.paths.appDataDir).isEmpty());
    form.close();
    EXPECT_FALSE(undoRefusal(w.state.paths.appDataDir).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(joinPath(undoDirOf(w.state.paths.appDataDir), kDataRootName)));
}

TEST(Form11Store, TheOptionsWindowOpensOnceFromTheMenu) {
    Window w;
    Form11& form = w.open();
    menuItem(form, "mnu2ApSettings")->trigger();
    Form4* first = form.optionsWindow();
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(first->aboutMode());
    menuItem(form, "mnu2About")->trigger(); // one is open: nothing happens
    EXPECT_EQ(form.optionsWindow(), first);
    first->Command2_Click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(form.optionsWindow(), nullptr);
    menuItem(form, "mnu2About")->trigger();
    ASSERT_NE(form.optionsWindow(), nullptr);
    EXPECT_TRUE(form.optionsWindow()->aboutMode());
}

TEST(Form11Store, DeletePasswordHandsTheFocusBackToThePasswordBox) {
    Window w;
    w.open();
    auto* button = w.child<QPushButton>("Command5");
    button->setFocus();
    ASSERT_TRUE(button->hasFocus());
    w.child<QPushButton>("Command4")->setFocus(); // the focus leaves the button
    EXPECT_TRUE(w.box()->hasFocus());
}

// Sets moved and not yet pasted wait on disk under the window password: a password change puts
// them back first, so every set reads under the new password afterwards.
TEST(Form11Store, ChangePasswordPutsBackMovedSetsFirst) {
    Window w;
    Form11& form = w.open();
    w.press("Command3", kOld); // unlock
    ASSERT_TRUE(w.state.unlocked);
    ASSERT_EQ(form.listView()->rows().size(), 3u);
    form.listView()->selectRows({1});
    form.editCommands()->mnu1CopyMoveIN_Click();
    ASSERT_EQ(form.listView()->rows().size(), 2u);
    ASSERT_TRUE(hasMovedSets(w.state.paths));

    w.press("Command4", kOld);
    w.press("Command4", kNew);
    w.press("Command4", kNew);
    EXPECT_EQ(w.state.windowPassword, kNew);
    EXPECT_FALSE(hasMovedSets(w.state.paths));
    const LoadResult root = loadFolderList(w.state.paths.dataRoot, w.state.crypt, kNew, false);
    ASSERT_EQ(root.rows.size(), 3u);
    CryptSession session(w.state.crypt);
    for (const ListRow& row : root.rows) {
        SCOPED_TRACE(row.text.toStdString());
        EXPECT_EQ(w.state.crypt.DecryptStr(*row.passwordCipher(), kNew),
                  QStringLiteral("pw") + row.text.mid(5));
    }
}

// With the password remembered in the keyring, a change replaces it there, so the next start
// unlocks with the new one.
TEST(Form11Store, ChangePasswordUpdatesTheRememberedOne) {
    Window w;
    test::FakeKeyring keyring;
    keyring.secret = kOld;
    w.state.settings.NoPasswordPrompt = 1;
    w.state.settings.RememberedPassword = kRememberedPlaceholder;
    Form11& form = w.open();
    form.setSecretStore(std::make_unique<test::FakeSecretStore>(keyring));
    w.press("Command4", kOld);
    w.press("Command4", kNew);
    w.press("Command4", kNew);
    ASSERT_EQ(w.state.windowPassword, kNew);
    EXPECT_EQ(keyring.secret, std::optional<QString>(kNew));
    EXPECT_EQ(w.state.settings.RememberedPassword, kRememberedPlaceholder);
}

// A restore whose swap fails after its journal is written (here: something stands where the old
// set is to be moved aside, as a full disk fails that step): the window says so and refuses every
// write of the store until the restore has been completed, which the next write then does first.
// Without this an edit went into the old set, and the next start replaced it with the restored one.
TEST(Form11Store, ARestoreLeftUnfinishedStopsWritesUntilItIsCompleted) {
    Window w;
    Form11& form = w.open();
    w.press("Command3", kOld);
    ASSERT_TRUE(w.state.unlocked);
    const QString app = w.state.paths.appDataDir;
    const QString blocker = joinPath(app, QStringLiteral(".VelSet.old"));
    // The blocker appears while the back-up set is copied in (after the restore cleared any
    // leftovers and before its journal), so the swap itself fails.
    QTimer block;
    QObject::connect(&block, &QTimer::timeout, [&] {
        if (QFileInfo(joinPath(app, QStringLiteral(".VelSet.new"))).isDir() &&
            !QFileInfo::exists(blocker))
            test::putFile(blocker, "in the way");
    });
    block.start(0);
    w.presenter.answerNext(kMsgYes);
    menuItem(form, "mnu2BURestore")->trigger();
    block.stop();
    ASSERT_TRUE(QFileInfo::exists(joinPath(app, QStringLiteral("VelSwap.jnl"))));
    EXPECT_TRUE(w.presenter.texts().last().contains(QStringLiteral("Only Partly Replaced")))
        << w.presenter.texts().last().toStdString();

    // An edit of the shown folder is refused with the window's save error (the message above
    // said why); the folder's file is untouched.
    const QString root = w.state.paths.dataRoot;
    form.treeView()->setCurrentItem(form.treeView()->nodeFor(root));
    ASSERT_EQ(form.listView()->folderDir(), root);
    const QByteArray before = test::fileBytes(linksFilePath(root));
    const qsizetype shown = w.presenter.texts().size();
    form.listView()->selectRows({2});
    form.listView()->menuAction(QStringLiteral("mnu1ToTop"))->trigger();
    EXPECT_EQ(test::fileBytes(linksFilePath(root)), before);
    ASSERT_GT(w.presenter.texts().size(), shown);
    EXPECT_TRUE(w.presenter.texts().last().contains(QStringLiteral("Unable To Save Change")))
        << w.presenter.texts().last().toStdString();
    // The kind of the refusal names its cause.
    EXPECT_TRUE(w.presenter.texts().last().contains(
        QStringLiteral("An Earlier Change Of Your Files Is Not Finished Yet.")))
        << w.presenter.texts().last().toStdString();

    // Once the way is clear the next write completes the restore first: the store is the
    // back-up set (one set in its root), nothing of the refused edit was written into the old one.
    ASSERT_TRUE(QFile::remove(blocker));
    EXPECT_TRUE(appendRecord(root, LinksRecord{}, w.state.crypt, kOld).ok());
    EXPECT_FALSE(QFileInfo::exists(joinPath(app, QStringLiteral("VelSwap.jnl"))));
    EXPECT_EQ(loadFolderList(root, w.state.crypt, kOld, false).rows.size(), 2u);
    form.close();
}

// A back-up onto a full disk, and a restore that cannot write its undo copy, name the file that
// could not be written and the system's reason, not a directory that could not be read.
TEST(Form11Store, BackUpAndRestoreFailuresNameTheWriteAndTheReason) {
    Window w;
    QTemporaryDir mountPoint;
    ASSERT_TRUE(mountPoint.isValid());
    test::SmallFileSystem small(mountPoint.path(), 64 * 1024);
    Form11& form = w.open();
    w.press("Command3", kOld);
    const auto before = w.files();
    {
        // Without a mount, no file may grow past one record.
        std::optional<test::FileSizeLimit> limit;
        if (small.ok()) {
            ASSERT_TRUE(small.fill());
            w.state.settings.BackupDir = mountPoint.path();
        } else {
            limit.emplace(LinksRecord::kSize);
        }
        w.presenter.answerNext(kMsgYes);
        menuItem(form, "mnu2BUfiles")->trigger();
    }
    const QString reason =
        small.ok() ? QStringLiteral("No space left on device") : QStringLiteral("File too large");
    const QString said = w.presenter.texts().last();
    EXPECT_TRUE(said.startsWith(QStringLiteral("\r\n\r\n\r\nAn Error Occurred Saving \r\nYour "
                                               "Back-Up Files:\r\n")))
        << qPrintable(said);
    EXPECT_TRUE(said.contains(w.state.settings.BackupDir + QLatin1Char('/')) &&
                said.contains(reason))
        << qPrintable(said);
    EXPECT_FALSE(said.contains(QStringLiteral("Reading The Directory")));

    w.state.settings.BackupDir = w.backupDir;
    {
        test::FileSizeLimit limit(LinksRecord::kSize); // the undo copy cannot be written
        w.presenter.answerNext(kMsgYes);
        menuItem(form, "mnu2BURestore")->trigger();
    }
    const QString restore = w.presenter.texts().last();
    EXPECT_TRUE(restore.startsWith(QStringLiteral("\r\n\r\n\r\nAn Error Occurred Restoring \r\n"
                                                  "With Your Back-Up Files:\r\ncannot write ")))
        << qPrintable(restore);
    EXPECT_TRUE(restore.contains(QStringLiteral("File too large")) &&
                restore.endsWith(QStringLiteral("Your Current Files Were Not Changed.")))
        << qPrintable(restore);
    EXPECT_EQ(w.files(), before);
}

// A folder behind a symbolic link is never copied into a back-up; the user is told which.
TEST(Form11Store, ABackUpSaysWhichFoldersItLeftOut) {
    Window w;
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const QString link =
        joinPath(joinPath(w.state.paths.appDataDir, kDataRootName), QStringLiteral("Linked"));
    ASSERT_TRUE(QFile::link(elsewhere.path(), link));
    Form11& form = w.open();
    w.press("Command3", kOld);
    w.presenter.answerNext(kMsgYes);
    menuItem(form, "mnu2BUfiles")->trigger();
    const QStringList said = w.presenter.texts();
    ASSERT_GE(said.size(), 2);
    EXPECT_TRUE(said[said.size() - 2].startsWith(
        QStringLiteral("\r\n\r\nThese Were Left Out Of The Back-Up:\r\n") + link))
        << qPrintable(said[said.size() - 2]);
    EXPECT_TRUE(said.last().startsWith(QStringLiteral("\r\n\r\n\r\nBack-Up Done.")));
    EXPECT_FALSE(QFileInfo::exists(
        joinPath(joinPath(w.backupDir, kDataRootName), QStringLiteral("Linked"))));
}

namespace {

// The back-up set under another password: "Back 1" in the root and "Back 2" in Mail, each
// with the password "pw-" + its title.
const QString kBackupPassword = QStringLiteral("Backup Pass");

void makeBackupUnderAnotherPassword(Window& w) {
    QDir(w.backupDir).removeRecursively();
    CryptSession session(w.state.crypt);
    const QString root = joinPath(w.backupDir, kDataRootName);
    ASSERT_TRUE(makeOwnerDir(joinPath(root, QStringLiteral("Mail"))).ok());
    ASSERT_TRUE(PasswordRecord::make(w.state.crypt, kBackupPassword, kDefaultCheckValue)
                    .writeFile(joinPath(w.backupDir, kPasswordFileName))
                    .ok());
    for (const auto& [title, dir] :
         {std::pair{QStringLiteral("Back 1"), root},
          std::pair{QStringLiteral("Back 2"), joinPath(root, QStringLiteral("Mail"))}}) {
        LinksRecord r;
        r.title = title;
        r.url = QStringLiteral("https://backup.example/");
        r.passwordCipher = w.state.crypt.EncryptStr(QStringLiteral("pw-") + title, kBackupPassword);
        ASSERT_TRUE(appendRecord(dir, r, w.state.crypt, kBackupPassword).ok());
    }
}

// Every set of the store reads under `password`: a title the test wrote and its own password
// ("Site n": "pwn", "Back n": "pw-Back n"). Returns the titles found.
QStringList expectEverySetUnder(Window& w, const QString& password) {
    QStringList titles;
    QString error;
    const QStringList folders = ListFolderTree({w.state.paths.dataRoot}, error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    CryptSession session(w.state.crypt);
    for (const QString& folder : folders) {
        const LoadResult list = loadFolderList(folder, w.state.crypt, password, false);
        EXPECT_FALSE(list.damaged()) << folder.toStdString();
        for (const ListRow& row : list.rows) {
            const QString clear = w.state.crypt.DecryptStr(*row.passwordCipher(), password);
            const QString expected = row.text.startsWith(QLatin1String("Site "))
                                         ? QStringLiteral("pw") + row.text.mid(5)
                                         : QStringLiteral("pw-") + row.text;
            EXPECT_TRUE(
                QRegularExpression(QStringLiteral("^(Site|Back) \\d$")).match(row.text).hasMatch())
                << "a record under another key in " << folder.toStdString();
            EXPECT_EQ(clear, expected) << row.text.toStdString();
            titles << row.text;
        }
    }
    return titles;
}

} // namespace

// A restore of a set under another password while the window holds something under the
// password in force. Copied sets and a copied folder follow the restored set's password at the
// unlock, so their paste writes under it; moved sets and a moved folder wait on disk under the
// old one (also for the next start), so the restore is refused until they are pasted. In no
// case is a record written under the wrong key. (A capture waiting meanwhile: Form11Capture.)
TEST(Form11Store, ARestoreUnderAnotherPasswordNeverLetsAHeldSetBeWrittenUnderTheWrongKey) {
    struct Case {
        const char* what;
        const char* folder;    // selected before the copy or move ("" for the root)
        const char* command;   // list or folder menu item
        bool refused;          // the restore is refused
        const char* pasteInto; // where the paste goes after the unlock ("" for the root)
        const char* expected;  // a title of the held set that the store has after the paste
    };
    const Case cases[] = {
        {"copied sets", "", "mnu1CopyCopyIN", false, "Mail", "Site 1"},
        {"copied folder", "Shops", "mnu4DirCopyCopy", false, "", "Site 2"},
        {"moved sets", "", "mnu1CopyMoveIN", true, "Shops", "Site 1"},
        {"moved folder", "Shops", "mnu4DirCopyMove", true, "", "Site 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Window w;
        makeBackupUnderAnotherPassword(w);
        Form11& form = w.open();
        w.press("Command3", kOld);
        ASSERT_TRUE(w.state.unlocked);
        const auto select = [&](const char* folder) {
            const QString dir = *folder ? joinPath(w.state.paths.dataRoot, QLatin1String(folder))
                                        : w.state.paths.dataRoot;
            form.treeView()->setCurrentItem(form.treeView()->nodeFor(dir));
            ASSERT_EQ(form.listView()->folderDir(), dir);
        };
        select(c.folder);
        form.listView()->selectRows({0});
        const QString command = QString::fromLatin1(c.command);
        QAction* hold = command.startsWith(QLatin1String("mnu1"))
                            ? form.listView()->menuAction(command)
                            : form.treeView()->menuAction(command);
        hold->trigger();
        const auto before = setOf(w.state.paths.appDataDir);

        w.presenter.shown.clear();
        w.presenter.answerNext(kMsgYes);
        menuItem(form, "mnu2BURestore")->trigger();
        if (c.refused) {
            ASSERT_EQ(w.presenter.shown.size(), 1u);
            EXPECT_TRUE(w.presenter.shown[0].text.contains(
                QStringLiteral("Sets Or A Folder You Moved Wait To Be Pasted,")));
            EXPECT_EQ(setOf(w.state.paths.appDataDir), before);
            EXPECT_TRUE(w.state.unlocked);
        } else {
            EXPECT_FALSE(w.state.unlocked);
            w.press("Command3", kBackupPassword);
            ASSERT_TRUE(w.state.unlocked);
        }
        const QString password = c.refused ? kOld : kBackupPassword;
        select(c.pasteInto);
        if (command.startsWith(QLatin1String("mnu1")))
            form.listView()->menuAction(QStringLiteral("mnu1PasteBefore"))->trigger();
        else
            form.treeView()->menuAction(QStringLiteral("mnu4PasteInDir"))->trigger();
        const QStringList titles = expectEverySetUnder(w, password);
        EXPECT_EQ(titles.count(QString::fromLatin1(c.expected)), 1)
            << titles.join(',').toStdString();
        EXPECT_FALSE(hasMovedSets(w.state.paths));
    }
}

// The same after an undo, and after a password change: copied sets follow each change of the
// window password, so a paste writes them under the one in force.
TEST(Form11Store, CopiedSetsFollowAnUndoAndAPasswordChange) {
    Window w;
    makeBackupUnderAnotherPassword(w);
    Form11& form = w.open();
    w.press("Command3", kOld);
    w.presenter.answerNext(kMsgYes);
    menuItem(form, "mnu2BURestore")->trigger();
    w.press("Command3", kBackupPassword);
    ASSERT_TRUE(w.state.unlocked);
    // Held under the restored set's password, then the undo brings back the earlier one.
    form.listView()->selectRows({0});
    form.listView()->menuAction(QStringLiteral("mnu1CopyCopyIN"))->trigger();
    w.presenter.answerNext(kMsgYes);
    menuItem(form, "mnu2BUundo")->trigger();
    ASSERT_FALSE(w.state.unlocked);
    w.press("Command3", kOld);
    ASSERT_TRUE(w.state.unlocked);
    form.listView()->menuAction(QStringLiteral("mnu1PasteBefore"))->trigger();
    EXPECT_EQ(expectEverySetUnder(w, kOld).count(QStringLiteral("Back 1")), 1);

    form.listView()->selectRows({0});
    form.listView()->menuAction(QStringLiteral("mnu1CopyCopyIN"))->trigger();
    w.press("Command4", kOld);
    w.press("Command4", kNew);
    w.press("Command4", kNew);
    ASSERT_EQ(w.state.windowPassword, kNew);
    form.listView()->menuAction(QStringLiteral("mnu1PasteBefore"))->trigger();
    EXPECT_EQ(expectEverySetUnder(w, kNew).count(QStringLiteral("Back 1")), 2);

    // Copied under kNew, a restore locks the window, and the password is changed from the lock
    // (the restored set's password, then a new one): the copy follows from kNew.
    form.listView()->selectRows({0});
    form.listView()->menuAction(QStringLiteral("mnu1CopyCopyIN"))->trigger();
    w.presenter.answerNext(kMsgYes);
    menuItem(form, "mnu2BURestore")->trigger();
    ASSERT_FALSE(w.state.unlocked);
    const QString third = QStringLiteral("Third Pass");
    w.press("Command4", kBackupPassword);
    w.press("Command4", third);
    w.press("Command4", third);
    ASSERT_EQ(w.state.windowPassword, third);
    ASSERT_TRUE(w.state.unlocked);
    form.listView()->menuAction(QStringLiteral("mnu1PasteBefore"))->trigger();
    const QStringList titles = expectEverySetUnder(w, third);
    EXPECT_EQ(titles.size(), 3) << titles.join(',').toStdString();
}
