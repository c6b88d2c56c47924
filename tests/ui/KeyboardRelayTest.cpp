// The relay the on-screen keyboard types through: its directory only the user can open, the
// messages it passes on, the peers it refuses; and the main window's side, where a message
// goes through the typing box and the substitution into the focused input of the page.

#include "platform/KeyboardRelay.h"
#include "app/AppState.h"
#include "app/FileIo.h"
#include "app/KeyboardCompanion.h"
#include "app/PasswordRecord.h"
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
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, QFile::encodeName(path).constData(), sizeof addr.sun_path - 1);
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
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, where.constData(), sizeof addr.sun_path - 1);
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
    // This user's keyboard still gets through.
    ASSERT_TRUE(sendToKeyboardRelay(S("ok"), path).ok());
    EXPECT_TRUE(got.wait(5000));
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
