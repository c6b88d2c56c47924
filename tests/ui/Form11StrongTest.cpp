// The main window over a store in the strong form, with real files: the window password opens
// the key file on a worker thread while the window stays live, a wrong password is counted, a
// damaged key file is named and not counted, and the store key goes when the window locks or
// is covered.

#include "app/PasswordChange.h"
#include "backup/BackupOps.h"
#include "crypto/Ansi.h"
#include "crypto/StrongKey.h"
#include "ops/InitStore.h"
#include "ops/OpenStore.h"
#include "store/MovedSets.h"
#include "store/StoreFolders.h"
#include "store/StrongLinks.h"
#include "support/FakeSecretStore.h"
#include "support/ListViewRows.h"
#include "support/MainWindowFixture.h"
#include "transfer/StoreExport.h"
#include "ui/dialogs/Form4.h"
#include "ui/dialogs/TransferWindow.h"
#include "ui/main/LogonListView.h"
#include "ui/main/StatusBar.h"
#include "unit/StoreFixtures.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <vector>

using namespace vqx;
using vqx::test::kShellPassword;
using vqx::test::MainWindowFixture;
using vqx::test::rowText;

namespace {

// The cheapest derivation the library allows: a test unlock takes milliseconds.
const KdfParams kFast{crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};

// A strong store with one set in the root, made through the store's own write functions.
struct StrongWindow : MainWindowFixture {
    StrongWindow() {
        EXPECT_TRUE(QFile::remove(state.paths.passwordFile));
        EXPECT_TRUE(ops::createStrongStore(state.paths, kShellPassword, &kFast).ok());
        auto bytes = readWholeFile(keyFilePath(state.paths.dataRoot));
        EXPECT_TRUE(bytes.ok());
        KeyOpen opened = openKeyFile(*bytes, kShellPassword);
        EXPECT_TRUE(opened.ok());
        state.crypt.setStrongStore(std::move(opened.storeKey), opened.info);
        LinksRecord r;
        r.title = QStringLiteral("Τράπεζα Bank");
        r.url = QStringLiteral("https://bank.example/");
        r.username = QStringLiteral("Алиса");
        EXPECT_TRUE(appendRecord(state.paths.dataRoot, r, state.crypt, kShellPassword).ok());
        state.crypt.forgetStrongStore(); // the window opens the store itself
    }
    // Types `password` and presses Enter, then waits for the worker to finish.
    void typeAndWait(const QString& password) {
        auto* box = child<QLineEdit>("Text4");
        box->clear();
        QTest::keyClicks(box, password);
        QTest::keyClick(box, Qt::Key_Return);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !box->isReadOnly(); }, 20000));
    }
};

// How many times `needle` is found in the memory of process `pid`: every readable mapping of
// its own (anonymous memory, the heap, the stacks, and writable file mappings); files mapped
// read-only (the program and its libraries) hold nothing the process made.
int countInMemory(qint64 pid, const QByteArray& needle) {
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return -1;
    const int mem = ::open(QStringLiteral("/proc/%1/mem").arg(pid).toLocal8Bit().constData(),
                           O_RDONLY | O_CLOEXEC);
    if (mem < 0)
        return -1;
    int found = 0;
    constexpr quint64 kChunk = 8u << 20;
    std::vector<char> buf(kChunk + std::size_t(needle.size()));
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() < 5 || !f[1].startsWith('r'))
            continue;
        const QByteArray path = f.size() > 5 ? f[5] : QByteArray();
        if (path == "[vvar]" || path == "[vsyscall]" || path == "[vvar_vclock]")
            continue;
        if (f[1][1] != 'w' && f[4] != "0")
            continue; // a file mapped read-only
        const QList<QByteArray> range = f[0].split('-');
        const quint64 start = range[0].toULongLong(nullptr, 16);
        const quint64 end = range[1].toULongLong(nullptr, 16);
        for (quint64 at = start; at < end; at += kChunk) {
            const quint64 want = std::min<quint64>(kChunk + needle.size() - 1, end - at);
            const ssize_t got = ::pread(mem, buf.data(), want, off_t(at));
            if (got < needle.size())
                continue;
            for (const char* p = buf.data(); p + needle.size() <= buf.data() + got; ++p) {
                p = static_cast<const char*>(
                    std::memchr(p, needle[0], std::size_t(buf.data() + got - p)));
                if (!p || p + needle.size() > buf.data() + got)
                    break;
                if (std::memcmp(p, needle.constData(), std::size_t(needle.size())) == 0 &&
                    quint64(p - buf.data()) < kChunk)
                    ++found;
            }
        }
    }
    ::close(mem);
    return found;
}

bool readLineFrom(QProcess& p, const QByteArray& expected) {
    while (!p.canReadLine())
        if (!p.waitForReadyRead(30000))
            return false;
    return p.readLine().trimmed() == expected;
}

} // namespace

// The window in a process of its own (the real window classes over the real files): its memory
// holds the store key while the store is open, and nowhere once the window locks, covers or
// closes.
TEST(Form11Strong, TheStoreKeyIsGoneFromTheProcessMemoryAfterLockCoverAndClose) {
    const struct {
        const char* command;
        const char* reply;
    } rows[] = {{"lock", "locked"}, {"cover", "covered"}, {"close", "closed"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.command);
        StrongWindow w;
        KeyOpen opened =
            openKeyFile(*readWholeFile(keyFilePath(w.state.paths.dataRoot)), kShellPassword);
        ASSERT_TRUE(opened.ok());
        const QByteArray key(reinterpret_cast<const char*>(opened.storeKey.data()),
                             qsizetype(opened.storeKey.size()));
        QProcess driver;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        driver.setProcessEnvironment(env);
        driver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        driver.start(QStringLiteral(VQX_STRONG_WINDOW_DRIVER), {w.tmp.path()});
        ASSERT_TRUE(driver.waitForStarted());
        driver.write(kShellPassword.toUtf8() + "\n");
        ASSERT_TRUE(readLineFrom(driver, "unlocked"));
        EXPECT_GT(countInMemory(driver.processId(), key), 0);
        driver.write(QByteArray(row.command) + "\n");
        ASSERT_TRUE(readLineFrom(driver, row.reply));
        EXPECT_EQ(countInMemory(driver.processId(), key), 0);
        driver.write("quit\n");
        if (!driver.waitForFinished(5000))
            driver.kill();
    }
}

TEST(Form11Strong, TheWindowPasswordOpensTheKeyFileAndTheListShowsTheSets) {
    StrongWindow w;
    Form11& form = w.open();
    auto* box = w.child<QLineEdit>("Text4");
    QTest::keyClicks(box, kShellPassword);
    QTest::keyClick(box, Qt::Key_Return);
    // The derivation runs elsewhere: the window is back in the loop before it is done, says
    // so, and a second Enter meanwhile starts nothing and counts nothing.
    // (The worker's end reaches the window only through its event loop, so it is still
    // unlocking here however fast the derivation is.)
    EXPECT_FALSE(w.state.unlocked);
    EXPECT_TRUE(box->isReadOnly());
    EXPECT_EQ(form.findChild<StatusBar*>()->panelText(2), QStringLiteral("Unlocking..."));
    QTest::keyClick(box, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.state.unlocked; }, 20000));
    EXPECT_EQ(form.unlock().BadPassCount, 0);
    EXPECT_TRUE(w.state.crypt.strong());
    EXPECT_NE(FileMissing(w.state.paths.passwordFile), 0); // no password file beside the key
    auto* list = w.child<LogonListView>("ListView1");
    ASSERT_EQ(list->model()->rowCount(), 1);
    EXPECT_EQ(rowText(*list, 0, 0), QStringLiteral("Τράπεζα Bank"));

    // Locking wipes the key; only a new unlock brings it back.
    form.lockWindow();
    EXPECT_FALSE(w.state.crypt.strong());
    w.typeAndWait(kShellPassword);
    ASSERT_TRUE(w.state.unlocked);
    EXPECT_TRUE(w.state.crypt.strong());

    // So does the cover.
    form.Image3_Click();
    EXPECT_FALSE(w.state.unlocked);
    EXPECT_FALSE(w.state.crypt.strong());
}

TEST(Form11Strong, AWrongPasswordCountsAndADamagedKeyFileIsNamedAndDoesNot) {
    StrongWindow w;
    Form11& form = w.open();
    w.typeAndWait(QStringLiteral("not it"));
    EXPECT_FALSE(w.state.unlocked);
    EXPECT_EQ(form.unlock().BadPassCount, 1);
    ASSERT_FALSE(w.presenter.shown.empty());
    EXPECT_TRUE(w.presenter.shown.back().text.contains(QStringLiteral("Bad Pass Count = 1")));

    // One byte of the key file changed: named as damage, even with the right password, and
    // not counted as a wrong entry.
    const QString keyFile = keyFilePath(w.state.paths.dataRoot);
    QByteArray bytes = *readWholeFile(keyFile);
    bytes[100] = char(bytes[100] ^ 0x01);
    ASSERT_TRUE(writeFileAtomic(keyFile, bytes).ok());
    const size_t before = w.presenter.shown.size();
    w.typeAndWait(kShellPassword);
    EXPECT_FALSE(w.state.unlocked);
    EXPECT_EQ(form.unlock().BadPassCount, 1);
    ASSERT_GT(w.presenter.shown.size(), before);
    EXPECT_TRUE(w.presenter.shown.back().text.contains(QStringLiteral("VelKey.dab Is Damaged")))
        << w.presenter.shown.back().text.toStdString();
}

// Sets copied in the window wait in the memory form of the strong store's key. A restore of
// another store's set (another store key) drops them with a message at the unlock, never
// pasting texts the new key would read as other passwords; a restore of a set of the same
// store under the same password asks nothing and keeps them, and their paste gives each its
// own password.
TEST(Form11Strong, CopiedSetsGoWithARestoreOfAnotherStoreAndStayWithTheSameStore) {
    StrongWindow w;
    const QString backupDir = w.tmp.filePath(QStringLiteral("backup"));
    w.state.settings.BackupDir = backupDir;
    const QString other = QStringLiteral("Other Store Pass");
    {
        // The back-up directory holds a set of another strong store: one set, "pw-Away".
        const AppPaths away = AppPaths::forAppData(QString(), backupDir);
        ASSERT_TRUE(ops::createStrongStore(away, other, &kFast).ok());
        ModCrypt crypt;
        KeyOpen opened = openKeyFile(*readWholeFile(keyFilePath(away.dataRoot)), other);
        ASSERT_TRUE(opened.ok());
        crypt.setStrongStore(std::move(opened.storeKey), opened.info);
        LinksRecord r;
        r.title = QStringLiteral("Away");
        CryptSession session(crypt);
        r.passwordCipher = crypt.EncryptStr(QStringLiteral("pw-Away"), other);
        ASSERT_TRUE(appendRecord(away.dataRoot, r, crypt, other).ok());
    }
    // Each set's title and password as the store holds them now.
    const auto sets = [&w] {
        QStringList out;
        const LoadResult list = loadFolderList(w.state.paths.dataRoot, w.state.crypt, {}, false);
        EXPECT_FALSE(list.damaged());
        CryptSession session(w.state.crypt);
        for (const ListRow& row : list.rows)
            out << row.text + QLatin1Char('=') +
                       w.state.crypt.DecryptStr(row.passwordCipher().value_or(QString()), {});
        return out;
    };
    Form11& form = w.open();
    w.typeAndWait(kShellPassword);
    ASSERT_TRUE(w.state.unlocked);
    const auto copyFirst = [&] {
        form.listView()->selectRows({0});
        test::setCurrentRow(*form.listView(), 0);
        form.listView()->menuAction(QStringLiteral("mnu1CopyCopyIN"))->trigger();
        ASSERT_TRUE(form.listView()->menuAction(QStringLiteral("mnu1PasteBefore"))->isEnabled());
    };
    const auto restore = [&](const QString& password) {
        w.presenter.answerNext(kMsgYes);
        form.mainMenu()->findChild<QAction*>(QStringLiteral("mnu2BURestore"))->trigger();
        if (password.isEmpty()) {
            ASSERT_TRUE(w.state.unlocked); // it opens under the password in force
            return;
        }
        ASSERT_FALSE(w.state.unlocked);
        w.typeAndWait(password);
        ASSERT_TRUE(w.state.unlocked);
    };

    copyFirst();
    const size_t shown = w.presenter.shown.size();
    restore(other);
    ASSERT_GT(w.presenter.shown.size(), shown);
    EXPECT_TRUE(w.presenter.shown.back().text.contains(QStringLiteral("Under Another Store Key")))
        << w.presenter.shown.back().text.toStdString();
    EXPECT_FALSE(form.listView()->menuAction(QStringLiteral("mnu1PasteBefore"))->isEnabled());
    EXPECT_EQ(sets(), QStringList{QStringLiteral("Away=pw-Away")});

    // Copied in the restored store, then its own set restored again: the same store key.
    copyFirst();
    restore(QString());
    form.listView()->selectRows({0});
    test::setCurrentRow(*form.listView(), 0);
    form.listView()->menuAction(QStringLiteral("mnu1PasteBefore"))->trigger();
    EXPECT_EQ(sets(),
              (QStringList{QStringLiteral("Away=pw-Away"), QStringLiteral("Away=pw-Away")}));
}

// "Change Password" on a strong store, from the locked window: the current password opens the
// key file and the new one makes a new store key under which every folder file is sealed anew,
// off the window's thread. Afterwards the new password opens the store and the old one is
// refused, the sets read, the held cipher has the new key, a set copied before the change
// pastes with its password, the key file of before opens no folder file, and the keyring holds
// the new password. A wrong current password is counted and changes nothing.
TEST(Form11Strong, ChangePasswordMakesANewStoreKeyAndOnlyTheNewPasswordOpens) {
    StrongWindow w;
    {
        // A second set, with a password to follow through the copy.
        ModCrypt crypt;
        KeyOpen opened =
            openKeyFile(*readWholeFile(keyFilePath(w.state.paths.dataRoot)), kShellPassword);
        ASSERT_TRUE(opened.ok());
        crypt.setStrongStore(std::move(opened.storeKey), opened.info);
        CryptSession session(crypt);
        LinksRecord r;
        r.title = QStringLiteral("Почта");
        r.passwordCipher = crypt.EncryptStr(QStringLiteral("пароль-1"), kShellPassword);
        ASSERT_TRUE(appendRecord(w.state.paths.dataRoot, r, crypt, kShellPassword).ok());
    }
    const QString kNew = QStringLiteral("Neues Passwort Ü"); // Windows-1252, kept convertible
    w.state.newKeyCost = kFast;
    w.state.settings.NoPasswordPrompt = 1;
    w.state.settings.RememberedPassword = kRememberedPlaceholder;
    test::FakeKeyring keyring;
    keyring.secret = QStringLiteral("not asked for"); // the unlock below is typed, not remembered
    Form11& form = w.open();
    form.setSecretStore(std::make_unique<test::FakeSecretStore>(keyring));
    auto* box = w.child<QLineEdit>("Text4");
    auto* list = w.child<LogonListView>("ListView1");
    // The second set copied, then the window locked: the copy waits to be pasted.
    w.typeAndWait(kShellPassword);
    ASSERT_TRUE(w.state.unlocked);
    form.listView()->selectRows({1});
    test::setCurrentRow(*form.listView(), 1);
    form.listView()->menuAction(QStringLiteral("mnu1CopyCopyIN"))->trigger();
    form.lockWindow();
    ASSERT_FALSE(w.state.unlocked);

    const auto press = [&](const QString& text) {
        box->setText(text);
        QTest::mouseClick(w.child<QPushButton>("Command4"), Qt::LeftButton);
        // Back in the loop before the derivation's end reaches the window.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return !box->isReadOnly() && w.child<QWidget>("Picture1")->isEnabled(); },
            20000));
    };
    const QString keyFile = keyFilePath(w.state.paths.dataRoot);
    const QString linksFile = linksFilePath(w.state.paths.dataRoot);
    const QByteArray keyBefore = *readWholeFile(keyFile);
    const QByteArray linksBefore = *readWholeFile(linksFile);

    const int wrongBefore = form.unlock().BadPassCount;
    press(QStringLiteral("not it"));
    EXPECT_EQ(form.unlock().BadPassCount, wrongBefore + 1);
    EXPECT_TRUE(w.presenter.shown.back().text.contains(QStringLiteral("Bad Pass Count = ")));
    EXPECT_EQ(*readWholeFile(keyFile), keyBefore);

    // While the current password is checked, a second press starts nothing.
    box->setText(kShellPassword);
    QTest::mouseClick(w.child<QPushButton>("Command4"), Qt::LeftButton);
    EXPECT_TRUE(box->isReadOnly());
    QTest::mouseClick(w.child<QPushButton>("Command4"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !box->isReadOnly(); }, 20000));
    EXPECT_EQ(w.presenter.shown.back().text, enterNewPasswordMessage());
    press(kNew);
    EXPECT_EQ(w.presenter.shown.back().text, enterNewPasswordAgainMessage());
    press(kNew);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.state.unlocked; }, 20000));
    EXPECT_EQ(w.presenter.shown.back().text, newPasswordInEffectMessage());
    EXPECT_EQ(w.state.windowPassword, kNew);
    EXPECT_EQ(keyring.secret, std::optional<QString>(kNew));
    EXPECT_NE(*readWholeFile(keyFile), keyBefore);
    EXPECT_NE(*readWholeFile(linksFile), linksBefore); // sealed anew under the new key
    {
        // The held cipher has the key of the new key file; the key file of before, with the
        // old password, opens but reads nothing of the folder file.
        KeyOpen now = openKeyFile(*readWholeFile(keyFile), kNew);
        ASSERT_TRUE(now.ok());
        EXPECT_EQ(
            0, sodium_memcmp(now.storeKey.data(), w.state.crypt.strongKey().data(), kStoreKeySize));
        KeyOpen old = openKeyFile(keyBefore, kShellPassword);
        ASSERT_TRUE(old.ok());
        EXPECT_NE(0, sodium_memcmp(old.storeKey.data(), now.storeKey.data(), kStoreKeySize));
        const StrongLinksOpen read = decodeStrongLinks(
            *readWholeFile(linksFile), old.storeKey, old.info,
            [](quint32, const char*) { ADD_FAILURE() << "a record opened with the old key"; });
        EXPECT_EQ(read.fatal, StrongLinksOpen::Fatal::AnotherStore);
    }
    ASSERT_EQ(list->model()->rowCount(), 2);
    EXPECT_EQ(rowText(*list, 0, 0), QStringLiteral("Τράπεζα Bank"));

    // The copy made before the change pastes with its password under the new key.
    form.listView()->selectRows({0});
    test::setCurrentRow(*form.listView(), 0);
    ASSERT_TRUE(form.listView()->menuAction(QStringLiteral("mnu1PasteBefore"))->isEnabled());
    form.listView()->menuAction(QStringLiteral("mnu1PasteBefore"))->trigger();
    {
        const LoadResult root = loadFolderList(w.state.paths.dataRoot, w.state.crypt, {}, false);
        EXPECT_FALSE(root.damaged());
        QStringList pasted;
        CryptSession session(w.state.crypt);
        for (const ListRow& row : root.rows)
            pasted << row.text + QLatin1Char('=') +
                          w.state.crypt.DecryptStr(row.passwordCipher().value_or(QString()), kNew);
        EXPECT_EQ(pasted,
                  (QStringList{QStringLiteral("Почта=пароль-1"), QStringLiteral("Τράπεζα Bank="),
                               QStringLiteral("Почта=пароль-1")}));
    }

    form.lockWindow();
    const int wrongNow = form.unlock().BadPassCount;
    w.typeAndWait(kShellPassword);
    EXPECT_FALSE(w.state.unlocked);
    EXPECT_EQ(form.unlock().BadPassCount, wrongNow + 1);
    box->setText(kNew); // not typed key by key: QTest has no keys beyond ASCII
    QTest::keyClick(box, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.state.unlocked; }, 20000));
    ASSERT_EQ(list->model()->rowCount(), 3);
    const LoadResult root = loadFolderList(w.state.paths.dataRoot, w.state.crypt, {}, false);
    EXPECT_FALSE(root.damaged());
    ASSERT_EQ(root.rows.size(), 3u);
    EXPECT_EQ(root.rows[1].tag, QStringLiteral("Алиса"));
}

// The store id stands for the store key: after a password change, a back-up made before it is
// under another key, so a restore is refused while moved sets wait (they are sealed under the
// new key and could not be pasted into it).
TEST(Form11Strong, AfterAPasswordChangeABackUpFromBeforeIsUnderAnotherKey) {
    StrongWindow w;
    w.state.newKeyCost = kFast;
    const QString backupDir = w.tmp.filePath(QStringLiteral("backup"));
    w.state.settings.BackupDir = backupDir;
    ASSERT_TRUE(QDir().mkpath(backupDir));
    ASSERT_TRUE(backUpStore(w.state.paths.appDataDir, backupDir).ok());
    ASSERT_TRUE(sameStoreKey(w.state.paths.appDataDir, backupDir));
    const QString kNew = QStringLiteral("Another One");
    Form11& form = w.open();
    auto* box = w.child<QLineEdit>("Text4");
    for (const QString& typed : {kShellPassword, kNew, kNew}) {
        box->setText(typed);
        QTest::mouseClick(w.child<QPushButton>("Command4"), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !box->isReadOnly() && w.child<QWidget>("Picture1")->isEnabled(); },
            20000));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.state.unlocked; }, 20000));
    EXPECT_FALSE(sameStoreKey(w.state.paths.appDataDir, backupDir));
    form.listView()->selectRows({0});
    test::setCurrentRow(*form.listView(), 0);
    form.listView()->menuAction(QStringLiteral("mnu1CopyMoveIN"))->trigger();
    ASSERT_TRUE(hasMovedSets(w.state.paths));
    const QByteArray keyBefore = *readWholeFile(keyFilePath(w.state.paths.dataRoot));
    w.presenter.shown.clear();
    w.presenter.answerNext(kMsgYes);
    form.mainMenu()->findChild<QAction*>(QStringLiteral("mnu2BURestore"))->trigger();
    ASSERT_FALSE(w.presenter.shown.empty());
    EXPECT_TRUE(w.presenter.shown[0].text.contains(
        QStringLiteral("Sets Or A Folder You Moved Wait To Be Pasted,")))
        << w.presenter.shown[0].text.toStdString();
    EXPECT_TRUE(w.state.unlocked);
    EXPECT_EQ(*readWholeFile(keyFilePath(w.state.paths.dataRoot)), keyBefore);
}

namespace {

// A compatible store: one set in the root and three in "Shops", each with its password, and
// the main window over it, unlocked, with its options window open.
struct ConvertWindow : MainWindowFixture {
    ConvertWindow() {
        state.newKeyCost = kFast;
        for (int k = 0; k < 4; ++k) {
            LinksRecord r;
            r.title = QStringLiteral("Site %1").arg(k);
            r.url = QStringLiteral("https://%1.example/").arg(k);
            r.username = QStringLiteral("user%1").arg(k);
            CryptSession session(state.crypt);
            r.passwordCipher =
                state.crypt.EncryptStr(QStringLiteral("pw-%1").arg(k), kShellPassword);
            addRecord(k == 0 ? QString() : QStringLiteral("Shops"), r);
        }
        open();
        unlock();
        form->openOptions(false);
    }
    QPushButton* convertButton() const {
        return form->optionsWindow()->findChild<QPushButton*>(QStringLiteral("Command6"));
    }
    // Presses the conversion button and says Yes to the question; waits for the end.
    void convert() {
        presenter.answerNext(kMsgYes);
        QTest::mouseClick(convertButton(), Qt::LeftButton);
        auto* bar = child<QProgressBar>("ProgressBar1");
        // The work runs elsewhere: the window is back in its loop, showing the progress bar.
        EXPECT_TRUE(bar->isVisible());
        EXPECT_FALSE(form->centralWidget()->isEnabled());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !bar->isVisible(); }, 20000));
    }
    // Every set as "folder/title user password", read from the files with the cipher in force.
    QStringList sets() {
        QStringList out;
        for (const QString& folder : {QString(), QStringLiteral("Shops")}) {
            const LoadResult list = loadFolderList(
                folder.isEmpty() ? state.paths.dataRoot : joinPath(state.paths.dataRoot, folder),
                state.crypt, kShellPassword, false);
            EXPECT_FALSE(list.damaged());
            CryptSession session(state.crypt);
            for (const ListRow& row : list.rows)
                out << QStringLiteral("%1/%2 %3 %4")
                           .arg(folder, row.text, row.tag,
                                state.crypt.DecryptStr(row.passwordCipher().value_or(QString()),
                                                       kShellPassword));
        }
        return out;
    }
    // "strong" or "compatible" when the key file, the password file and every links file agree;
    // "mixed" otherwise.
    QString storeForm() const {
        const bool key = QFileInfo(keyFilePath(state.paths.dataRoot)).size() > 0;
        const bool pass = QFileInfo(state.paths.passwordFile).size() > 0;
        bool allStrong = true, noneStrong = true;
        for (const QString& dir :
             {state.paths.dataRoot, joinPath(state.paths.dataRoot, QStringLiteral("Shops"))}) {
            const bool strong = readWholeFile(linksFilePath(dir))->startsWith("VQXS");
            allStrong = allStrong && strong;
            noneStrong = noneStrong && !strong;
        }
        if (key && !pass && allStrong)
            return QStringLiteral("strong");
        if (pass && !key && noneStrong)
            return QStringLiteral("compatible");
        return QStringLiteral("mixed");
    }
};

const QStringList kFourSets = {
    QStringLiteral("/Site 0 user0 pw-0"), QStringLiteral("Shops/Site 1 user1 pw-1"),
    QStringLiteral("Shops/Site 2 user2 pw-2"), QStringLiteral("Shops/Site 3 user3 pw-3")};

} // namespace

// The options window converts a compatible store to the strong form and back: it says the
// compatible form is weak, asks first, the files are then in the other form with every set as
// before, and the window goes on in it (list read again, next unlock through the right file).
// To the compatible form, a set it cannot hold is named and nothing changes unless the user
// lets its characters become "?".
TEST(Form11Strong, TheOptionsWindowConvertsTheStoreBothWays) {
    ConvertWindow w;
    auto* note = w.form->optionsWindow()->findChild<QLabel*>(QStringLiteral("formNote"));
    EXPECT_TRUE(note->text().contains(QStringLiteral("Weak"))) << note->text().toStdString();
    EXPECT_EQ(w.convertButton()->text(), QStringLiteral("Convert To Strong Format..."));
    EXPECT_EQ(w.sets(), kFourSets);

    // No to the question: nothing happens.
    QTest::mouseClick(w.convertButton(), Qt::LeftButton);
    EXPECT_EQ(w.storeForm(), QStringLiteral("compatible"));

    w.convert();
    EXPECT_EQ(w.storeForm(), QStringLiteral("strong"));
    EXPECT_TRUE(w.state.crypt.strong());
    EXPECT_EQ(w.sets(), kFourSets);
    EXPECT_TRUE(w.presenter.shown.back().text.contains(QStringLiteral("Strong Format")));
    EXPECT_EQ(w.convertButton()->text(), QStringLiteral("Convert To Compatible Format..."));
    EXPECT_FALSE(note->text().contains(QStringLiteral("Weak")));
    auto* list = w.child<LogonListView>("ListView1");
    ASSERT_EQ(list->model()->rowCount(), 1);
    EXPECT_EQ(rowText(*list, 0, 0), QStringLiteral("Site 0"));

    // A set the compatible form cannot hold: named, and No leaves every file as it is.
    LinksRecord greek;
    greek.title = QStringLiteral("Ελλάδα");
    ASSERT_TRUE(appendRecord(joinPath(w.state.paths.dataRoot, QStringLiteral("Shops")), greek,
                             w.state.crypt, kShellPassword)
                    .ok());
    const QByteArray shopsBefore =
        *readWholeFile(linksFilePath(joinPath(w.state.paths.dataRoot, QStringLiteral("Shops"))));
    w.convert();
    EXPECT_TRUE(w.presenter.shown.back().text.contains(QStringLiteral("/Shops: Ελλάδα")))
        << w.presenter.shown.back().text.toStdString();
    EXPECT_EQ(w.storeForm(), QStringLiteral("strong"));
    EXPECT_EQ(
        *readWholeFile(linksFilePath(joinPath(w.state.paths.dataRoot, QStringLiteral("Shops")))),
        shopsBefore);

    // Yes to both: converted, the character stored as "?".
    w.presenter.answerNext(kMsgYes); // the conversion's question
    w.presenter.answerNext(kMsgYes); // replace the characters
    QTest::mouseClick(w.convertButton(), Qt::LeftButton);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return w.storeForm() == QStringLiteral("compatible"); }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.state.crypt.strong(); }, 20000));
    EXPECT_EQ(w.sets(), kFourSets + QStringList{QStringLiteral("Shops/??????  ")});
    EXPECT_EQ(w.convertButton()->text(), QStringLiteral("Convert To Strong Format..."));

    // The next unlock goes through the password file again.
    w.form->lockWindow();
    w.unlock();
    EXPECT_FALSE(w.state.crypt.strong());
    EXPECT_EQ(rowText(*list, 0, 0), QStringLiteral("Site 0"));
}

// A conversion that fails part-way (no file may grow past one strong record: the root's file is
// written, the folder's is not) leaves every file in the form it had, and the window says so and
// goes on in it.
TEST(Form11Strong, AConversionFailingPartWayLeavesTheStoreWhollyInOneForm) {
    for (const bool toStrong : {true, false}) {
        SCOPED_TRACE(toStrong ? "to strong" : "to compatible");
        ConvertWindow w;
        if (!toStrong)
            w.convert();
        const QString was = toStrong ? QStringLiteral("compatible") : QStringLiteral("strong");
        ASSERT_EQ(w.storeForm(), was);
        {
            test::FileSizeLimit full(5000); // one record of either form, not three
            w.convert();
        }
        EXPECT_TRUE(w.presenter.shown.back().text.contains(
            QStringLiteral("Nothing Was Converted; The Store Is Still In The")))
            << w.presenter.shown.back().text.toStdString();
        EXPECT_EQ(w.storeForm(), was);
        EXPECT_EQ(w.state.crypt.strong(), !toStrong);
        EXPECT_EQ(w.sets(), kFourSets);
        EXPECT_FALSE(QFileInfo::exists(switchJournalPath(w.state.paths.appDataDir)));
        EXPECT_TRUE(w.state.unlocked);
    }
}

// Sets moved and not yet pasted wait on disk sealed under the store key. A restore is refused
// while they wait when the back-up is of another store (they could not be pasted into it), and
// goes ahead over a back-up of the same store (told by the key files' store id; a strong store
// has no password file to compare), after which they paste under its key.
TEST(Form11Strong, MovedSetsRefuseARestoreOfAnotherStoreAndNotOfTheSameStore) {
    const QString other = QStringLiteral("Other Store Pass");
    for (const bool sameStore : {false, true}) {
        SCOPED_TRACE(sameStore ? "a back-up of the same store" : "a back-up of another store");
        StrongWindow w;
        const QString backupDir = w.tmp.filePath(QStringLiteral("backup"));
        w.state.settings.BackupDir = backupDir;
        ASSERT_TRUE(QDir().mkpath(backupDir));
        if (sameStore)
            ASSERT_TRUE(backUpStore(w.state.paths.appDataDir, backupDir).ok());
        else
            ASSERT_TRUE(
                ops::createStrongStore(AppPaths::forAppData(QString(), backupDir), other, &kFast)
                    .ok());
        Form11& form = w.open();
        w.typeAndWait(kShellPassword);
        ASSERT_TRUE(w.state.unlocked);
        form.listView()->selectRows({0});
        test::setCurrentRow(*form.listView(), 0);
        form.listView()->menuAction(QStringLiteral("mnu1CopyMoveIN"))->trigger();
        ASSERT_TRUE(hasMovedSets(w.state.paths));
        const QByteArray keyBefore = readWholeFile(keyFilePath(w.state.paths.dataRoot)).value();

        w.presenter.shown.clear();
        w.presenter.answerNext(kMsgYes);
        form.mainMenu()->findChild<QAction*>(QStringLiteral("mnu2BURestore"))->trigger();
        const bool refused = !w.presenter.shown.empty() &&
                             w.presenter.shown[0].text.contains(
                                 QStringLiteral("Sets Or A Folder You Moved Wait To Be Pasted,"));
        EXPECT_EQ(refused, !sameStore);
        if (refused) {
            EXPECT_TRUE(w.state.unlocked);
            EXPECT_EQ(readWholeFile(keyFilePath(w.state.paths.dataRoot)).value(), keyBefore);
        } else {
            // The restored key file opens under the password in force: nothing is asked.
            ASSERT_TRUE(w.state.unlocked);
            EXPECT_NE(w.presenter.shown.back().text, restoredSetPasswordMessage());
        }
        form.listView()->menuAction(QStringLiteral("mnu1PasteBefore"))->trigger();
        EXPECT_FALSE(hasMovedSets(w.state.paths));
        const LoadResult list = loadFolderList(w.state.paths.dataRoot, w.state.crypt, {}, false);
        EXPECT_FALSE(list.damaged() || list.readError) << list.error.toStdString();
        // The restored back-up holds the set too (it was made before the move).
        ASSERT_EQ(list.rows.size(), sameStore ? 2u : 1u);
        for (const ListRow& row : list.rows)
            EXPECT_EQ(row.text, QStringLiteral("Τράπεζα Bank"));
    }
}

// Sets an earlier run moved and never pasted are sealed under the store key, so the start
// cannot put them back; the unlock does, into the folder they came from, and says so.
TEST(Form11Strong, MovedSetsLeftByAnEarlierRunGoBackAtTheUnlock) {
    StrongWindow w;
    {
        ModCrypt crypt;
        KeyOpen opened =
            openKeyFile(*readWholeFile(keyFilePath(w.state.paths.dataRoot)), kShellPassword);
        ASSERT_TRUE(opened.ok());
        crypt.setStrongStore(std::move(opened.storeKey), opened.info);
        std::vector<ListRow> rows =
            loadFolderList(w.state.paths.dataRoot, crypt, kShellPassword, false).rows;
        ASSERT_EQ(rows.size(), 1u);
        const std::vector<CopiedSet> moved = copySets(rows, {0});
        removeRows(rows, {0});
        ASSERT_TRUE(stageMovedSets(w.state.paths, w.state.paths.dataRoot, rows, moved, crypt,
                                   kShellPassword)
                        .ok());
    }
    ASSERT_TRUE(hasMovedSets(w.state.paths));
    Form11& form = w.open();
    w.presenter.shown.clear();
    w.typeAndWait(kShellPassword);
    ASSERT_TRUE(w.state.unlocked);
    EXPECT_FALSE(hasMovedSets(w.state.paths));
    // Told once, as the start tells what it put back.
    ASSERT_EQ(w.presenter.shown.size(), 1u);
    EXPECT_TRUE(w.presenter.shown[0].text.contains(QStringLiteral("1 Moved Set(s) Back Into: ")))
        << w.presenter.shown[0].text.toStdString();
    EXPECT_EQ(test::rowText(*form.listView(), 0, 0), QStringLiteral("Τράπεζα Bank"));
}

// Import… and Export… of the real window work on the unlocked store itself, in its own form:
// what they write and read is what the command-line tool's operations write and read over the
// same store. On a strong store Greek and Japanese rows go in as typed, every folder file the
// import writes (the folder shown, a folder it makes) is in the strong form and opens under the
// store key alone, and the export is byte for byte the tool's. On a compatible store those
// rows are refused and named, and the rest goes in as compatible records.
TEST(Form11Strong, ImportAndExportThroughTheWindowKeepTheStoreFormAndMatchTheTool) {
    const QByteArray csv = "name,url,username,password,note\n"
                           "Τράπεζα,https://bank.example/,αλίκη,κωδικός-1,\n"
                           "銀行,https://ginko.example/,花子,パスワード2,\n"
                           "Plain,https://plain.example/,al,pw3,\n";
    for (const bool strong : {true, false}) {
        SCOPED_TRACE(strong ? "strong" : "compatible");
        std::optional<StrongWindow> strongWindow;
        std::optional<MainWindowFixture> compatibleWindow;
        MainWindowFixture* w = strong ? static_cast<MainWindowFixture*>(&strongWindow.emplace())
                                      : &compatibleWindow.emplace();
        Form11& form = w->open();
        if (strong)
            strongWindow->typeAndWait(kShellPassword);
        else
            w->unlock();
        ASSERT_TRUE(w->state.unlocked);
        // An empty folder shown: the import makes its links file, and a folder of its own below.
        const QString empty = joinPath(w->state.paths.dataRoot, QStringLiteral("Empty"));
        ASSERT_TRUE(makeOwnerDir(empty).ok());
        form.treeView()->rebuild(empty);
        ASSERT_EQ(form.treeView()->selectedFolder(), empty);
        const QString file = w->tmp.filePath(QStringLiteral("rows.csv"));
        ASSERT_TRUE(writeFileAtomic(file, csv).ok());
        form.setImportChooser([&] { return file; });
        form.mainMenu()->findChild<QAction*>(QStringLiteral("mnu2Import"))->trigger();
        ASSERT_NE(form.transferWindow(), nullptr);
        const QString summary =
            form.transferWindow()->findChild<QLabel*>(QStringLiteral("summary"))->text();
        const QString report = form.transferWindow()
                                   ->findChild<QPlainTextEdit*>(QStringLiteral("report"))
                                   ->toPlainText();
        if (strong) {
            EXPECT_TRUE(summary.startsWith(QStringLiteral("Imported 3 set(s) from rows.csv")))
                << summary.toStdString();
        } else {
            EXPECT_TRUE(summary.startsWith(QStringLiteral("Imported 1 set(s) from rows.csv")))
                << summary.toStdString();
            EXPECT_TRUE(report.contains(QStringLiteral("rows.csv:2:")) &&
                        report.contains(QStringLiteral("rows.csv:3:")))
                << report.toStdString();
        }
        // The folder file in the store's form, read by a store opened as the tool opens it.
        const QByteArray written = *readWholeFile(linksFilePath(empty));
        EXPECT_EQ(isStrongLinks(written), strong);
        if (!strong) {
            EXPECT_EQ(written.size() % LinksRecord::kSize, 0);
        }
        Store tool(w->state.paths);
        ASSERT_EQ(ops::openStore(tool, kShellPassword).status, ops::Unlock::Accepted);
        EXPECT_EQ(tool.crypt().strong(), strong);
        QStringList titles;
        const FolderScan scan = scanFolderRecords(tool, empty, [&](LinksRecord&& r) {
            titles << r.title + QLatin1Char(' ') + r.username;
        });
        EXPECT_TRUE(scan.problems.isEmpty()) << scan.problems.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(titles,
                  strong ? (QStringList{QStringLiteral("Τράπεζα αλίκη"),
                                        QStringLiteral("銀行 花子"), QStringLiteral("Plain al")})
                         : QStringList{QStringLiteral("Plain al")});
        EXPECT_EQ(rowText(*form.listView(), 0, 0),
                  strong ? QStringLiteral("Τράπεζα") : QStringLiteral("Plain"));

        // Export… writes what the tool's export writes over the same store, byte for byte.
        const QString mine = w->tmp.filePath(QStringLiteral("window.json"));
        form.setExportChooser([&] { return Form11::ExportChoice{mine, QStringLiteral("json")}; });
        w->presenter.answerNext(kMsgYes);
        form.mainMenu()->findChild<QAction*>(QStringLiteral("mnu2Export"))->trigger();
        const QString exported =
            form.transferWindow()->findChild<QLabel*>(QStringLiteral("summary"))->text();
        EXPECT_TRUE(
            exported.startsWith(QStringLiteral("Exported %1 set(s) to ").arg(strong ? 4 : 1)))
            << exported.toStdString();
        const QString theirs = w->tmp.filePath(QStringLiteral("tool.json"));
        const transfer::ExportOutcome done =
            transfer::exportStoreToFile(tool, transfer::Format::Json, theirs);
        ASSERT_TRUE(done.written) << done.error.toStdString();
        EXPECT_TRUE(done.problems.isEmpty());
        const QByteArray windowBytes = *readWholeFile(mine);
        EXPECT_EQ(windowBytes, *readWholeFile(theirs));
        EXPECT_TRUE(windowBytes.contains(QStringLiteral("パスワード2").toUtf8()) == strong);
        wipe(tool.password());
    }
}
