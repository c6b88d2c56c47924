// Locking the unlocked main window again: the menu item and Ctrl+L, the idle minutes, the
// desktop session's lock signals (on a bus the test starts) and the unlock afterwards.

#include "base/Clock.h"
#include "platform/SecretClipboard.h"
#include "platform/SessionLockWatch.h"
#include "support/MainWindowFixture.h"
#include "ui/main/LogonListView.h"
#include "ui/main/StatusBar.h"

#include <QAction>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>

#include <functional>

using namespace vqx;
using vqx::test::MainWindowFixture;

namespace {

QString S(const char* s) {
    return QString::fromUtf8(s);
}

// A clock that stands still at `at`. The idle test moves time by assigning to it, so Timer3_Timer
// sees minutes pass without waiting.
class SetClock : public Clock {
public:
    QDateTime at = QDateTime(QDate(2026, 3, 1), QTime(9, 0));
    QDateTime now() const override { return at; }
};

// An unlocked window whose list shows the folder "Bank" (not the root), and either the
// username on the clipboard or the password revealed in status panel 2.
struct LockWindow : MainWindowFixture {
    SetClock clock;
    QString bankDir;
    // Chooses which secret showBankWithSecrets exposes: the password in status panel 2, or the
    // username on the clipboard.
    const bool reveal;

    explicit LockWindow(bool revealPassword = false) : reveal(revealPassword) {
        addSet(QString(), S("Root set"), S("https://root.example/"), S("r"));
        LinksRecord bank;
        bank.title = S("Bank set");
        bank.url = S("https://bank.example/");
        bank.username = S("alice");
        {
            CryptSession session(state.crypt);
            bank.passwordCipher = state.crypt.EncryptStr(S("Bank set pass"), test::kShellPassword);
        }
        // addRecord returns the folder's path, kept to compare with the tree's and the list's
        // folder after each unlock.
        bankDir = addRecord(S("Bank"), bank);
        // The clock is handed to the window in the open callback, before the unlock, so every idle
        // tick reads it.
        open([this](Form11& f) { f.setClock(&clock); });
        unlock();
        showBankWithSecrets();
    }
    // Runs again after each unlock, because the lock empties the tree, the list, panel 2 and the
    // clipboard. rebuild(bankDir) makes the list show Bank rather than the root folder.
    void showBankWithSecrets() {
        form->treeView()->rebuild(bankDir);
        ASSERT_EQ(form->listView()->folderDir(), bankDir);
        form->listView()->selectRows({0});
        if (reveal)
            form->listView()->ViewPassword();
        else
            form->listView()->copyUsername();
    }
    QAction* lockItem() const { return form->findChild<QAction*>(S("mnu2Lock")); }
    StatusBar* statusBar() const { return form->findChild<StatusBar*>(); }
    // Everything the lock must take away is gone, and the unlock brings the folder back.
    void expectLockedThenUnlockBack() {
        EXPECT_FALSE(state.unlocked);
        EXPECT_TRUE(state.windowPassword.isEmpty());
        EXPECT_TRUE(form->listView()->rows().empty());
        EXPECT_EQ(form->treeView()->topLevelItemCount(), 0);
        // Panel 2 is where ViewPassword puts the password, as the lock test's precondition checks.
        EXPECT_EQ(statusBar()->panelText(2), QString());
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QString());
        EXPECT_TRUE(child<QWidget>("Picture1")->isVisible());
        EXPECT_FALSE(lockItem()->isEnabled());
        // The unlock must restore the same selected folder with its one set, not fall back to the
        // root.
        unlock();
        EXPECT_EQ(form->treeView()->selectedFolder(), bankDir);
        EXPECT_EQ(form->listView()->folderDir(), bankDir);
        ASSERT_EQ(form->listView()->rows().size(), 1u);
        EXPECT_TRUE(lockItem()->isEnabled());
    }
};

TEST(Form11Lock, TheLockItemAndCtrlLLockAndTheUnlockBringsTheFolderBack) {
    // Each route runs with the username copied and with the password revealed, so four fresh
    // windows are built and locked.
    const std::pair<const char*, std::function<void(LockWindow&)>> routes[] = {
        {"menu item", [](LockWindow& w) { w.lockItem()->trigger(); }},
        {"Ctrl+L",
         [](LockWindow& w) {
             // The shortcut is sent to the list view, so it must work while focus is in the list.
             QTest::keyClick(w.form->listView(), Qt::Key_L, Qt::ControlModifier);
         }},
    };
    for (const auto& [name, lock] : routes)
        for (const bool reveal : {false, true}) {
            SCOPED_TRACE(name);
            LockWindow w(reveal);
            EXPECT_EQ(w.lockItem()->text(), S("Lock"));
            if (reveal)
                ASSERT_EQ(w.statusBar()->panelText(2), S("Bank set pass"));
            else
                ASSERT_EQ(QGuiApplication::clipboard()->text(), S("alice"));
            lock(w);
            w.expectLockedThenUnlockBack();
        }
}

TEST(Form11Lock, IdleMinutesLockOnlyWhenTheOptionIsSet) {
    LockWindow w;
    // A value of 0 turns the idle lock off: ten hours (36000 seconds) then pass with no lock.
    ASSERT_EQ(w.form->ownSettings().IdleLockMinutes, 0); // off by default
    w.clock.at = w.clock.at.addSecs(36000);
    w.form->Timer3_Timer();
    EXPECT_TRUE(w.state.unlocked);

    w.form->ownSettings().IdleLockMinutes = 5;
    w.form->Timer3_Timer(); // ten hours without input: locks at the next tick
    ASSERT_FALSE(w.state.unlocked);
    w.unlock();
    w.showBankWithSecrets();
    // Four minutes after the unlock is under the five set, so the window stays unlocked.
    w.clock.at = w.clock.at.addSecs(4 * 60);
    w.form->Timer3_Timer();
    EXPECT_TRUE(w.state.unlocked);
    QTest::keyClick(w.form->listView(), Qt::Key_Down); // input: the minutes start again
    // Eight minutes since the unlock but only four since the key press: still unlocked.
    w.clock.at = w.clock.at.addSecs(4 * 60);
    w.form->Timer3_Timer();
    EXPECT_TRUE(w.state.unlocked);
    // One more minute makes five since the key press, and the tick locks.
    w.clock.at = w.clock.at.addSecs(60);
    w.form->Timer3_Timer();
    w.expectLockedThenUnlockBack();
}

TEST(Form11Lock, AWrongPasswordEmptiesTheUnlockBox) {
    LockWindow w;
    w.lockItem()->trigger();
    auto* box = w.child<QLineEdit>("Text4");
    QTest::keyClicks(box, S("not it"));
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_FALSE(w.state.unlocked);
    // The unlock box is emptied after a wrong password.
    EXPECT_EQ(box->text(), QString());
    EXPECT_EQ(w.presenter.shown.size(), 1u); // the wrong password was said
}

// A message bus of the test's own, stopped at the end.
struct OwnBus {
    QProcess daemon;
    QString address;
    OwnBus() {
        // --nofork keeps the daemon as this child process so terminate stops it. --print-address=1
        // writes the bus address to stdout, and the constructor reads it as the first line.
        daemon.start(S("dbus-daemon"), {S("--session"), S("--nofork"), S("--print-address=1")});
        if (daemon.waitForStarted(5000) &&
            QTest::qWaitFor([&] { return daemon.canReadLine(); }, 5000))
            address = QString::fromUtf8(daemon.readLine()).trimmed();
    }
    // The named connections are dropped before the daemon stops. The names match the ones the test
    // passes to connect.
    ~OwnBus() {
        for (const QString& name : QStringList{S("watch"), S("screensaver"), S("logind")})
            QDBusConnection::disconnectFromBus(name);
        daemon.terminate();
        daemon.waitForFinished(5000);
    }
    QDBusConnection connect(const QString& name) const {
        return QDBusConnection::connectToBus(address, name);
    }
};

struct Signal {
    const char* name;
    const char* sender; // a well-known name the sender takes, or nothing
    const char* path;
    const char* iface;
    const char* member;
    QVariantList args;
    // Whether this signal is expected to lock the window.
    bool locks;
};

TEST(Form11Lock, TheSessionLockSignalsLockTheWindow) {
    OwnBus bus;
    ASSERT_FALSE(bus.address.isEmpty()) << "dbus-daemon did not start";
    const QString sessionId = S("c2");
    const QString ours = SessionLockWatch::logindSessionPath(sessionId);
    // Kept in a variable so the c_str() pointers stored in the table stay valid for the whole
    // test.
    const std::string oursPath = ours.toStdString();
    const Signal signals_[] = {
        {"freedesktop saver on",
         nullptr,
         "/org/freedesktop/ScreenSaver",
         "org.freedesktop.ScreenSaver",
         "ActiveChanged",
         {true},
         true},
        {"freedesktop saver off",
         nullptr,
         "/org/freedesktop/ScreenSaver",
         "org.freedesktop.ScreenSaver",
         "ActiveChanged",
         {false},
         false},
        {"GNOME saver on",
         nullptr,
         "/org/gnome/ScreenSaver",
         "org.gnome.ScreenSaver",
         "ActiveChanged",
         {true},
         true},
        {"logind, our session",
         "org.freedesktop.login1",
         oursPath.c_str(),
         "org.freedesktop.login1.Session",
         "Lock",
         {},
         true},
        {"logind, another session",
         "org.freedesktop.login1",
         "/org/freedesktop/login1/session/_33",
         "org.freedesktop.login1.Session",
         "Lock",
         {},
         false},
        {"our session, not from logind",
         nullptr,
         oursPath.c_str(),
         "org.freedesktop.login1.Session",
         "Lock",
         {},
         false},
    };
    EXPECT_EQ(ours, S("/org/freedesktop/login1/session/c2"));
    // A session id that starts with a digit is escaped in the object path, while "c2" is used as
    // it stands.
    EXPECT_EQ(SessionLockWatch::logindSessionPath(S("2")),
              S("/org/freedesktop/login1/session/_32"));

    QDBusConnection watchBus = bus.connect(S("watch"));
    QDBusConnection plain = bus.connect(S("screensaver"));
    QDBusConnection logind = bus.connect(S("logind"));
    ASSERT_TRUE(watchBus.isConnected() && plain.isConnected() && logind.isConnected());
    // Owning the login1 name makes signals sent over this connection come from that sender. The
    // last case sends the same Lock without it and must not lock.
    ASSERT_TRUE(logind.registerService(S("org.freedesktop.login1")));

    LockWindow w;
    w.form->watchSessionLock(new SessionLockWatch(watchBus, watchBus, sessionId, w.form.get()));
    for (const Signal& s : signals_) {
        SCOPED_TRACE(s.name);
        // A locking signal leaves the window locked, so each case first unlocks and exposes the
        // secrets again.
        if (!w.state.unlocked) {
            w.unlock();
            w.showBankWithSecrets();
        }
        QDBusMessage m = QDBusMessage::createSignal(S(s.path), S(s.iface), S(s.member));
        m.setArguments(s.args);
        // Only whether a sender is given matters here: it picks the connection that owns the
        // login1 name, or the plain one.
        ASSERT_TRUE((s.sender ? logind : plain).send(m));
        if (s.locks) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !w.state.unlocked; }, 5000));
            w.expectLockedThenUnlockBack();
        } else {
            // For a non-locking signal, 300 ms gives it time to arrive before checking that
            // nothing locked.
            QTest::qWait(300);
            EXPECT_TRUE(w.state.unlocked);
        }
    }
}

} // namespace
