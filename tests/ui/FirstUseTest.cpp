// What a new user meets: the first start's word on the store's weak form, "Delete Password" on
// a strong store, the options window's note on the form at any font size, the help page on the
// strong form, a restore under the same password, and "Change Password" pressed with nothing
// typed.

#include "app/PasswordChange.h"
#include "app/Startup.h"
#include "backup/BackupOps.h"
#include "crypto/StrongKey.h"
#include "ops/InitStore.h"
#include "support/MainWindowFixture.h"
#include "ui/dialogs/Form4.h"
#include "ui/main/LogonListView.h"
#include "unit/StoreFixtures.h"

#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

#include <sodium.h>

using namespace vqx;
using vqx::test::kShellPassword;
using vqx::test::MainWindowFixture;

namespace {

// The cheapest derivation the library allows: a test unlock takes milliseconds.
const KdfParams kFast{crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};

// A sound key file at `keyFile` that opens with `password`; its store id, or "" when not.
QByteArray storeIdOpening(const QString& keyFile, const QString& password) {
    const auto bytes = readWholeFile(keyFile);
    if (!bytes)
        return {};
    KeyOpen opened = openKeyFile(*bytes, password);
    opened.storeKey.wipe();
    if (!opened.ok())
        return {};
    return QByteArray(reinterpret_cast<const char*>(opened.info.storeId.data()),
                      qsizetype(opened.info.storeId.size()));
}

// The main window over a store in either form with one set in the root ("Site") under
// kShellPassword; key files the window makes use the cheap derivation.
struct Window : MainWindowFixture {
    explicit Window(bool strong) {
        state.newKeyCost = kFast;
        if (strong) {
            EXPECT_TRUE(QFile::remove(state.paths.passwordFile));
            EXPECT_TRUE(ops::createStrongStore(state.paths, kShellPassword, &kFast).ok());
            KeyOpen opened =
                openKeyFile(*readWholeFile(keyFilePath(state.paths.dataRoot)), kShellPassword);
            EXPECT_TRUE(opened.ok());
            state.crypt.setStrongStore(std::move(opened.storeKey), opened.info);
        }
        LinksRecord r;
        r.title = QStringLiteral("Site");
        r.url = QStringLiteral("https://site.example/");
        EXPECT_TRUE(appendRecord(state.paths.dataRoot, r, state.crypt, kShellPassword).ok());
        state.crypt.forgetStrongStore(); // the window opens the store itself
    }
    QLineEdit* box() const { return child<QLineEdit>("Text4"); }
    // Types into the password box, presses a button of the panel and waits for a derivation
    // the press started.
    void press(const char* button, const QString& text) {
        box()->setText(text);
        QTest::mouseClick(child<QPushButton>(button), Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !box()->isReadOnly(); }, 20000));
    }
    // The compatible store's password file opens with `password`.
    bool opens(const QString& password) {
        const auto rec = PasswordRecord::readFile(state.paths.passwordFile);
        if (!rec || !rec->has_value())
            return false;
        CryptSession session(state.crypt);
        return (**rec).opensWith(state.crypt, password);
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

// "Delete Password" keeps the store's form. A strong store gets a new key file (a new store key,
// not the old one's) that opens with the default password, and no password file; the old data
// root, with its key file and set, waits in the dated folder under the old password. A
// compatible store stays compatible. Either way, the message says where the old files are.
TEST(FirstUse, DeletePasswordKeepsTheStoresForm) {
    for (const bool strong : {true, false}) {
        SCOPED_TRACE(strong ? "strong" : "compatible");
        Window w(strong);
        const QByteArray oldId =
            storeIdOpening(keyFilePath(w.state.paths.dataRoot), kShellPassword);
        ASSERT_EQ(oldId.isEmpty(), !strong);
        Form11& form = w.open();
        w.presenter.answerNext(kMsgYes);
        w.press("Command5", QString());
        EXPECT_FALSE(form.isVisible());
        const QStringList kept = QDir(w.state.paths.appDataDir)
                                     .entryList({QStringLiteral("Password Reset *")}, QDir::Dirs);
        ASSERT_EQ(kept.size(), 1);
        const QString keptDir = joinPath(w.state.paths.appDataDir, kept[0]);
        EXPECT_EQ(w.presenter.texts().last(), passwordResetMessage(keptDir, strong));
        EXPECT_EQ(w.presenter.texts().last().contains(QStringLiteral("Strong Format")), strong);
        const QString keptRoot = joinPath(keptDir, kDataRootName);
        EXPECT_TRUE(QFileInfo::exists(linksFilePath(keptRoot)));
        EXPECT_FALSE(QFileInfo::exists(linksFilePath(w.state.paths.dataRoot)));
        if (strong) {
            const QByteArray newId =
                storeIdOpening(keyFilePath(w.state.paths.dataRoot), kDefaultWindowPassword);
            EXPECT_FALSE(newId.isEmpty());
            EXPECT_NE(newId, oldId);
            EXPECT_EQ(storeIdOpening(keyFilePath(keptRoot), kShellPassword), oldId);
            EXPECT_FALSE(QFileInfo::exists(w.state.paths.passwordFile));
            // Nothing of the reset's staging is left in the dated folder.
            EXPECT_EQ(
                QDir(keptDir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                QStringList{kDataRootName});
        } else {
            EXPECT_FALSE(QFileInfo::exists(keyFilePath(w.state.paths.dataRoot)));
            EXPECT_TRUE(w.opens(kDefaultWindowPassword));
        }

        // The next window over it unlocks with the default password, in the same form.
        AppState again;
        again.paths = w.state.paths;
        again.messages.setPresenter(&w.presenter);
        again.settings.StartState = 2;
        again.settings.MsgFlags = defaultMsgFlags();
        Form11 next(again);
        next.show();
        next.Form_Activate();
        next.findChild<QLineEdit*>("Text4")->setText(kDefaultWindowPassword);
        QTest::mouseClick(next.findChild<QPushButton*>("Command3"), Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return again.unlocked; }, 20000));
        EXPECT_EQ(again.crypt.strong(), strong);
        next.close();
    }
}

// The options window's note on the store's form is shown whole: the height its text needs at
// the width it was given fits the height it got, at the normal font and at a large one, in
// either form.
TEST(FirstUse, TheOptionsWindowsNoteOnTheFormFitsAtAnyFontSize) {
    for (const bool strong : {false, true}) {
        for (const int points : {0, 20}) {
            SCOPED_TRACE(std::string(strong ? "strong" : "compatible") + " at " +
                         (points ? std::to_string(points) + " points" : "the normal font"));
            Window w(strong);
            w.state.unlocked = true;
            Form4 form(w.state, false);
            if (points) {
                QFont large = form.font();
                large.setPointSize(points);
                form.setFont(large);
            }
            form.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
            auto* note = form.findChild<QLabel*>(QStringLiteral("formNote"));
            ASSERT_NE(note, nullptr);
            ASSERT_TRUE(note->isVisible());
            EXPECT_EQ(note->text().contains(QStringLiteral("Weak")), !strong);
            EXPECT_LE(note->heightForWidth(note->width()), note->height())
                << note->width() << "x" << note->height();
            EXPECT_LE(note->geometry().right(), form.width());
            // Made narrower than it opened (as far as it lets itself), it still fits.
            form.resize(form.minimumSizeHint().width(), form.height());
            QCoreApplication::processEvents();
            EXPECT_LE(note->heightForWidth(note->width()), note->height())
                << note->width() << "x" << note->height();
        }
    }
}

// The help page tells both forms apart and how to make a store strong, with the options
// window's own button caption and the command-line commands.
TEST(FirstUse, TheHelpPageDescribesTheStrongForm) {
    QFile page(QStringLiteral(VQX_RESOURCE_DIR "/VellumarkQXHelp.htm"));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(page.readAll()).simplified(); // lines joined
    Window w(false);
    w.state.unlocked = true;
    Form4 form(w.state, false);
    const QString button = form.findChild<QPushButton*>("Command6")->text();
    ASSERT_EQ(button, QStringLiteral("Convert To Strong Format..."));
    for (const QString& needle :
         {QStringLiteral("<h2 id=\"forms\">"), QStringLiteral("href=\"#forms\""),
          QStringLiteral("Strong format"), QStringLiteral("Compatible format"),
          QStringLiteral("\"") + button + QStringLiteral("\""),
          QStringLiteral("\"Option Settings Window\""), QStringLiteral("VelKey.dab"),
          QStringLiteral("vellumark-cli convert --to strong"), QStringLiteral("vellumark-cli init"),
          QStringLiteral("Argon2id"), QStringLiteral("XChaCha20-Poly1305")}) {
        SCOPED_TRACE(needle.toStdString());
        EXPECT_TRUE(html.contains(needle));
    }
}

// A restore asks for the restored files' password only when they do not open under the
// password in force. A strong store's key file is sealed anew (new salt and nonce) whenever its
// password is set, so its bytes differ under the same password: it is opened, not compared.
TEST(FirstUse, ARestoreAsksForThePasswordOnlyWhenTheFilesDoNotOpenUnderIt) {
    const QString other = QStringLiteral("Another Pass");
    const struct {
        const char* what;
        bool strong;
        QString backupPassword;
        bool resealed; // the back-up's key file sealed again under its password
        bool asks;
    } rows[] = {
        {"compatible, same password", false, kShellPassword, false, false},
        {"compatible, another password", false, other, false, true},
        {"strong, same key file", true, kShellPassword, false, false},
        {"strong, same password sealed anew", true, kShellPassword, true, false},
        {"strong, another password", true, other, true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Window w(row.strong);
        const QString backupDir = w.tmp.filePath(QStringLiteral("backup"));
        w.state.settings.BackupDir = backupDir;
        ASSERT_TRUE(QDir().mkpath(backupDir));
        ASSERT_TRUE(backUpStore(w.state.paths.appDataDir, backupDir).ok());
        const AppPaths backup = AppPaths::forAppData(QString(), backupDir);
        if (row.strong && row.resealed) {
            // The same store key under the back-up's password, with a new salt and nonce.
            KeyOpen opened =
                openKeyFile(*readWholeFile(keyFilePath(backup.dataRoot)), kShellPassword);
            ASSERT_TRUE(opened.ok());
            const QByteArray resealed =
                rewrapKeyFile(opened.info, opened.storeKey, row.backupPassword, &kFast);
            ASSERT_FALSE(resealed.isEmpty());
            ASSERT_NE(resealed, *readWholeFile(keyFilePath(backup.dataRoot)));
            ASSERT_TRUE(writeFileAtomic(keyFilePath(backup.dataRoot), resealed).ok());
        } else if (!row.strong && row.backupPassword != kShellPassword) {
            CryptSession session(w.state.crypt);
            ASSERT_TRUE(PasswordRecord::make(w.state.crypt, row.backupPassword, kDefaultCheckValue)
                            .writeFile(backup.passwordFile)
                            .ok());
        }
        Form11& form = w.open();
        w.press("Command3", kShellPassword);
        ASSERT_TRUE(w.state.unlocked);
        w.presenter.shown.clear();
        w.presenter.answerNext(kMsgYes);
        form.mainMenu()->findChild<QAction*>(QStringLiteral("mnu2BURestore"))->trigger();
        EXPECT_EQ(w.presenter.texts().contains(restoredSetPasswordMessage()), row.asks);
        EXPECT_EQ(w.state.unlocked, !row.asks);
        if (row.asks)
            w.press("Command3", row.backupPassword);
        ASSERT_TRUE(w.state.unlocked);
        EXPECT_EQ(w.state.crypt.strong(), row.strong);
        // The set reads (a compatible back-up's sets stay under the store's password).
        ASSERT_EQ(form.listView()->rows().size(), 1u);
        if (row.strong || !row.asks) {
            EXPECT_EQ(form.listView()->rows()[0].text, QStringLiteral("Site"));
        }
    }
}

// "Change Password" pressed with nothing (or only blanks) in the box says what to type and
// counts no wrong entry, in either form; the change then goes on as usual.
TEST(FirstUse, ChangePasswordWithAnEmptyBoxCountsNothing) {
    for (const bool strong : {false, true}) {
        SCOPED_TRACE(strong ? "strong" : "compatible");
        Window w(strong);
        Form11& form = w.open();
        const auto before = w.files();
        for (const QString& typed : {QString(), QStringLiteral("   ")}) {
            w.press("Command4", typed);
            EXPECT_EQ(w.presenter.texts().last(), typeCurrentPasswordMessage());
            EXPECT_EQ(form.unlock().BadPassCount, 0);
        }
        EXPECT_EQ(w.files(), before);
        EXPECT_FALSE(w.state.unlocked);
        w.press("Command4", kShellPassword);
        EXPECT_EQ(w.presenter.texts().last(), enterNewPasswordMessage());
    }
}
