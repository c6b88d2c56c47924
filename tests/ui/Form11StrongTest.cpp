// The main window over a store in the strong form, with real files: the window password opens
// the key file on a worker thread while the window stays live, a wrong password is counted, a
// damaged key file is named and not counted, and the store key goes when the window locks or
// is covered.

#include "backup/BackupOps.h"
#include "cli/InitStore.h"
#include "crypto/StrongKey.h"
#include "store/MovedSets.h"
#include "support/ListViewRows.h"
#include "support/MainWindowFixture.h"
#include "ui/main/LogonListView.h"
#include "ui/main/StatusBar.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QPushButton>

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <cstring>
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
        EXPECT_TRUE(cli::createStrongStore(state.paths, kShellPassword, &kFast).ok());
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
// store keeps them, and their paste gives each its own password.
TEST(Form11Strong, CopiedSetsGoWithARestoreOfAnotherStoreAndStayWithTheSameStore) {
    StrongWindow w;
    const QString backupDir = w.tmp.filePath(QStringLiteral("backup"));
    w.state.settings.BackupDir = backupDir;
    const QString other = QStringLiteral("Other Store Pass");
    {
        // The back-up directory holds a set of another strong store: one set, "pw-Away".
        const AppPaths away = AppPaths::forAppData(QString(), backupDir);
        ASSERT_TRUE(cli::createStrongStore(away, other, &kFast).ok());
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
    restore(other);
    form.listView()->selectRows({0});
    test::setCurrentRow(*form.listView(), 0);
    form.listView()->menuAction(QStringLiteral("mnu1PasteBefore"))->trigger();
    EXPECT_EQ(sets(),
              (QStringList{QStringLiteral("Away=pw-Away"), QStringLiteral("Away=pw-Away")}));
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
                cli::createStrongStore(AppPaths::forAppData(QString(), backupDir), other, &kFast)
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
            ASSERT_FALSE(w.state.unlocked);
            w.typeAndWait(kShellPassword);
            ASSERT_TRUE(w.state.unlocked);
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
