// The relay the on-screen keyboard types through: its directory only the user can open, the
// messages it passes on, the peers it refuses; and the main window's side, where a message
// goes through the typing box and the substitution into the focused input of the page.

#include "platform/KeyboardRelay.h"
#include "app/AppState.h"
#include "app/KeyboardCompanion.h"
#include "base/PasswordRecord.h"
#include "fs/FileIo.h"
#include "support/FakeLocalBrowser.h"
#include "support/FakeWindowSystem.h"
#include "support/ScriptedPresenter.h"
#include "ui/main/Form11.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

namespace vqx {
namespace {

// The address of a local socket at `path` (encoded), for the raw socket calls of the tests.
sockaddr_un socketAddress(const QByteArray& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.constData(), sizeof addr.sun_path - 1);
    return addr;
}

QString S(const char* s) {
    return QString::fromUtf8(s);
}

mode_t modeOf(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 0777 : 0;
}

TEST(KeyboardRelay, DirectoryOnlyTheUserCanOpen) {
    QTemporaryDir tmp;
    const QString fresh = tmp.filePath(S("fresh"));
    const QString open = tmp.filePath(S("open"));
    const QString file = tmp.filePath(S("file"));
    const QString link = tmp.filePath(S("link"));
    const QString foreign = tmp.filePath(S("foreign"));
    ASSERT_TRUE(QDir().mkdir(open));
    ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0755), 0);
    QFile(file).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QFile::link(open, link));
    ASSERT_TRUE(QDir().mkdir(foreign));
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
    }

    struct Case {
        QString dir;
        bool ok;
    };
    std::vector<Case> cases = {{fresh, true}, {open, true}, {file, false}, {link, false}};
    if (root)
        cases.push_back({foreign, false});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dir.toStdString());
        EXPECT_EQ(KeyboardRelay::prepareDirectory(c.dir).ok(), c.ok);
        if (c.ok) {
            EXPECT_EQ(modeOf(c.dir), 0700u);
        }
    }
}

TEST(KeyboardRelay, PassesMessagesOnAndGoesAtClose) {
    QTemporaryDir tmp;
    const QString path = tmp.filePath(S("run/vellumark-qx/glyphpad-relay"));
    ASSERT_TRUE(QDir().mkpath(tmp.filePath(S("run"))));
    // A socket left behind by a killed run does not stand in the way.
    ASSERT_TRUE(KeyboardRelay::prepareDirectory(QFileInfo(path).path()).ok());
    {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr = socketAddress(QFile::encodeName(path));
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ::close(fd); // the file stays, nobody listens
    }
    KeyboardRelay relay;
    ASSERT_TRUE(relay.listen(path).ok());
    EXPECT_EQ(modeOf(QFileInfo(path).path()), 0700u);
    QSignalSpy got(&relay, &KeyboardRelay::textReceived);
    for (const QString& m : {S("a"), S("B c"), QString(QChar(kKeyboardBackspace)),
                             KeyboardChannelEncode(kKeyboardClearText)})
        ASSERT_TRUE(sendToKeyboardRelay(m, path).ok());
    // Over-long: dropped whole.
    ASSERT_TRUE(sendToKeyboardRelay(QString(5000, QLatin1Char('x')), path).ok());
    ASSERT_TRUE(sendToKeyboardRelay(S("d"), path).ok());
    EXPECT_TRUE(QTest::qWaitFor([&] { return got.size() >= 5; }, 5000));
    QTest::qWait(100);
    QStringList texts;
    for (const auto& args : got)
        texts << args.first().toString();
    EXPECT_EQ(texts, (QStringList{S("a"), S("B c"), QString(QChar(kKeyboardBackspace)),
                                  KeyboardChannelEncode(kKeyboardClearText), S("d")}));

    relay.close();
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(sendToKeyboardRelay(S("e"), path).ok());
}

TEST(KeyboardRelay, RefusesAPeerOfAnotherUser) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to connect as another user";
    QTemporaryDir tmp;
    const QString path = tmp.filePath(S("relay/glyphpad-relay"));
    KeyboardRelay relay;
    ASSERT_TRUE(relay.listen(path).ok());
    QSignalSpy got(&relay, &KeyboardRelay::textReceived);
    // Opened up by hand, so that only the peer check stands between.
    ASSERT_EQ(::chmod(QFile::encodeName(tmp.path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(QFileInfo(path).path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0777), 0);

    const QByteArray where = QFile::encodeName(path);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(2);
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr = socketAddress(where);
        if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
            _exit(3);
        const char message[] = "intruder\n";
        if (write(fd, message, sizeof message - 1) != ssize_t(sizeof message - 1))
            _exit(4);
        char c;
        // Refused: the relay closes the connection without reading on.
        _exit(read(fd, &c, 1) <= 0 ? 0 : 5);
    }
    int status = 0;
    ASSERT_TRUE(QTest::qWaitFor([&] { return waitpid(child, &status, WNOHANG) == child; }, 10000));
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(got.size(), 0);
    // This user's keyboard still gets through (into the directory closed again: it sends
    // nothing into one that others may open).
    ASSERT_EQ(::chmod(QFile::encodeName(QFileInfo(path).path()).constData(), 0700), 0);
    ASSERT_TRUE(sendToKeyboardRelay(S("ok"), path).ok());
    EXPECT_TRUE(got.wait(5000));
}

// The keyboard's side sends only into a relay directory of this user that no one else may
// open, never through a link: without a runtime directory the relay lies in the shared
// temporary directory, where another user could have made the directory first.
TEST(KeyboardRelay, SendsNothingIntoADirectoryOthersMayOpenOrOwn) {
    QTemporaryDir tmp;
    const QString dir = tmp.filePath(S("relay"));
    const QString path = dir + S("/glyphpad-relay");
    const QString link = tmp.filePath(S("link"));
    KeyboardRelay relay;
    ASSERT_TRUE(relay.listen(path).ok());
    ASSERT_TRUE(QFile::link(dir, link));
    QSignalSpy got(&relay, &KeyboardRelay::textReceived);
    const QByteArray d = QFile::encodeName(dir);

    struct Case {
        const char* what;
        mode_t mode;
        uid_t owner;
        QString socket;
        const char* says;
    };
    std::vector<Case> cases = {
        {"the group may open it", 0750, geteuid(), path, "is open to other users"},
        {"others may enter it", 0701, geteuid(), path, "is open to other users"},
        {"a link to it", 0700, geteuid(), link + S("/glyphpad-relay"), "is not a directory"},
    };
    if (geteuid() == 0)
        cases.push_back({"another user's", 0700, 65534, path, "belongs to another user"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(::chmod(d.constData(), c.mode), 0);
        ASSERT_EQ(::chown(d.constData(), c.owner, gid_t(-1)), 0);
        const Status sent = sendToKeyboardRelay(S("secret"), c.socket);
        EXPECT_FALSE(sent.ok());
        EXPECT_TRUE(sent.error().contains(S(c.says))) << sent.error().toStdString();
        ASSERT_EQ(::chown(d.constData(), geteuid(), gid_t(-1)), 0);
        ASSERT_EQ(::chmod(d.constData(), 0700), 0);
    }
    // The same relay as it should be: what is sent now is all that arrives.
    ASSERT_TRUE(sendToKeyboardRelay(S("ok"), path).ok());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !got.isEmpty() && got.last().first().toString() == S("ok"); }, 5000));
    QStringList texts;
    for (const auto& args : got)
        texts << args.first().toString();
    EXPECT_EQ(texts, QStringList{S("ok")});
}

// A listener of another user at the relay path, in a directory that is the user's own: the
// keyboard's side connects, finds the peer of another user and goes without writing.
TEST(KeyboardRelay, SendsNothingToAListenerOfAnotherUser) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to listen as another user";
    QTemporaryDir tmp;
    const QString dir = tmp.filePath(S("relay"));
    const QString path = dir + S("/glyphpad-relay");
    ASSERT_TRUE(QDir().mkdir(dir));
    // Open while the other user binds its socket there; the peer's user is the one that
    // called listen(), and the directory is closed again before anything is sent.
    ASSERT_EQ(::chmod(QFile::encodeName(tmp.path()).constData(), 0711), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(dir).constData(), 0777), 0);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const QByteArray where = QFile::encodeName(path);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        alarm(20); // never outlives a test that went wrong
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(2);
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr = socketAddress(where);
        if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 1) != 0)
            _exit(3);
        if (write(ready[1], "r", 1) != 1)
            _exit(4);
        const int conn = accept(fd, nullptr, nullptr);
        if (conn < 0)
            _exit(5);
        char c;
        // Connected to and left without a byte.
        _exit(read(conn, &c, 1) == 0 ? 0 : 6);
    }
    ::close(ready[1]);
    char r = 0;
    const bool listening = read(ready[0], &r, 1) == 1;
    ::close(ready[0]);
    EXPECT_TRUE(listening);
    ASSERT_EQ(::chmod(QFile::encodeName(dir).constData(), 0700), 0);

    const Status sent = sendToKeyboardRelay(S("secret"), path);
    EXPECT_FALSE(sent.ok());
    EXPECT_TRUE(sent.error().contains(S("belongs to another user"))) << sent.error().toStdString();
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the listener was never connected to";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The main window over a page with a focused password input.
struct TypingWindow {
    QTemporaryDir tmp;
    test::ScriptedPresenter presenter;
    AppState state;
    test::FakeLocalBrowser browser;
    std::unique_ptr<Form11> form;
    int input = -1;

    TypingWindow() {
        state.paths = AppPaths::forAppData(tmp.path(), tmp.filePath(S("data")));
        EXPECT_TRUE(makeOwnerDir(state.paths.dataRoot).ok());
        state.messages.setPresenter(&presenter);
        state.settings.StartState = 2;
        state.settings.LocalBrowser = 1;
        browser.page.pageUrl = S("https://bank.example/login");
        browser.page.add(S("text"), S("login"), S("u"));
        input = browser.page.add(S("password"), S("pw"), S("p"), S("x"));
        browser.page.active = input;
        form = std::make_unique<Form11>(state);
        form->setLocalBrowser(&browser);
    }
    ~TypingWindow() {
        form->close();
        form.reset();
    }
    // What the keyboard sends for `plain`, as the relay passes it on.
    void keyboard(const QString& plain) { form->relayText(KeyboardChannelEncode(plain)); }
};

TEST(KeyboardTyping, RelayTextIsTypedIntoTheFocusedInput) {
    TypingWindow w;
    struct Step {
        QString plain;
        QString holds;
    };
    const Step steps[] = {
        {S("a"), S("xa")},
        {S("a"), S("xaa")}, // the same key twice
        {S("Zq9+/"), S("xaaZq9+/")},
        {QString(QChar(kKeyboardBackspace)), S("xaaZq9+")},
        {kKeyboardClearText, QString()},
        {S("!"), S("!")},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.plain.toStdString());
        w.keyboard(s.plain);
        EXPECT_EQ(w.browser.page.value(w.input), s.holds);
    }
    EXPECT_TRUE(w.presenter.shown.empty());
    EXPECT_EQ(w.state.NavBusy, 0);
}

TEST(KeyboardTyping, WithoutTheInternalBrowserSaysSoEachTime) {
    TypingWindow w;
    w.state.settings.LocalBrowser = 0;
    const QString said = S("\r\n\r\nYou Are Typing In Vellumark' In\r\nThe Web Mode, But The "
                           "\r\nVellumark' Web Browser Is Not Running.");
    w.keyboard(S("a"));
    w.keyboard(S("a"));
    EXPECT_EQ(w.presenter.texts(), (QStringList{said, said}));
    EXPECT_EQ(w.browser.page.value(w.input), S("x"));
    // Back to the internal browser: the next key is typed (no guard left over).
    w.state.settings.LocalBrowser = 1;
    w.keyboard(S("b"));
    EXPECT_EQ(w.browser.page.value(w.input), S("xb"));
}

// The main window's keyboard goes when the window is unlocked and when it closes, each only
// with the keyboard set to come with the main window; it comes at the first activation.
TEST(MainWindowKeyboard, ClosedAtUnlockAndCloseOnlyWhenSetToCome) {
    struct Case {
        const char* what;
        qint16 setting;
        bool unlock; // else the window closes
        bool closed;
    };
    const Case cases[] = {
        {"unlock, set", 1, true, true},
        {"unlock, not set", 0, true, false},
        {"close, set", 1, false, true},
        {"close, not set", 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir tmp;
        test::ScriptedPresenter presenter;
        test::FakeWindowSystem desktop;
        AppState state;
        state.paths = AppPaths::forAppData(tmp.path(), tmp.filePath(S("data")));
        state.paths.programDir = tmp.filePath(S("bin")); // no Glyphpad there
        ASSERT_TRUE(makeOwnerDir(state.paths.dataRoot).ok());
        state.messages.setPresenter(&presenter);
        state.settings.StartState = 2;
        state.settings.CompanionWithMain = c.setting;
        state.windows = &desktop;
        {
            CryptSession session(state.crypt);
            ASSERT_TRUE(PasswordRecord::make(state.crypt, S("pw"), kDefaultCheckValue)
                            .writeFile(state.paths.passwordFile)
                            .ok());
        }
        const WindowId keyboard = desktop.add(kKeyboardTitleMain);
        Form11 form(state);
        form.Form_Activate();
        // Set to come: it was looked for at the first activation (and not found here).
        EXPECT_EQ(presenter.texts(),
                  c.setting ? QStringList{keyboardNotFoundMessage()} : QStringList{});
        EXPECT_EQ(form.findChild<QCheckBox*>(S("Check3"))->isChecked(), c.setting == 1);
        if (c.unlock) {
            form.findChild<QLineEdit*>(S("Text4"))->setText(S("pw"));
            form.Command3_Click();
            ASSERT_TRUE(state.unlocked);
        } else {
            form.close();
        }
        EXPECT_EQ(desktop.windows[keyboard].title,
                  c.closed ? kKeyboardClosingTitle : kKeyboardTitleMain);
        EXPECT_EQ(desktop.windows[keyboard].resizes.size(), c.closed ? 2u : 0u);
        form.close();
    }
}

} // namespace
} // namespace vqx
