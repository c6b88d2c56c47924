/*
 * Reads one password line, either from standard input or from the terminal with echo turned off,
 * and returns it decoded from UTF-8 after wiping the raw bytes. On the terminal path, EchoOff
 * saves the terminal settings into globals, installs handlers that put them back if a signal ends
 * the program, and undoes both when it goes out of scope. readLine reads one byte at a time, so
 * nothing past the line break is taken from the stream.
 */
#include "cli/PasswordInput.h"

#include "crypto/Ansi.h"

#include <QByteArray>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace vqx::cli {

namespace {

// The terminal settings to put back if a signal ends the program while echo is off. A signal
// handler can reach nothing else.
int gTtyFd = -1;
struct termios gSavedTty;

// Puts the saved settings back, restores the signal's default action and raises the signal again,
// so the program still ends the way that signal would have ended it.
void restoreTtyAndDie(int sig) {
    if (gTtyFd >= 0)
        tcsetattr(gTtyFd, TCSAFLUSH, &gSavedTty);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// Reads up to a line break or the end; false when nothing at all could be read.
bool readLine(int fd, QByteArray& line) {
    line.reserve(256);
    char c = 0;
    bool any = false;
    for (;;) {
        // One byte per read, so the stream is never read past the line break: passwd reads three
        // lines from standard input through separate calls, and each call must find its own line
        // intact.
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        any = true;
        if (c == '\n')
            break;
        line.append(c);
    }
    // A CRLF line ending gives the same password as LF: "abc\r\n" yields "abc".
    if (line.endsWith('\r'))
        line.chop(1);
    // An empty line ("\n" alone) sets `any` and counts as read. Only an end of input or an error
    // before any byte returns false.
    return any;
}

// Echo off for as long as the object lives.
class EchoOff {
public:
    explicit EchoOff(int fd) : fd_(fd) {
        if (tcgetattr(fd_, &saved_) != 0)
            return;
        // The globals are filled before the handlers are installed, so a signal that arrives in
        // between still restores the right settings.
        gSavedTty = saved_;
        gTtyFd = fd_;
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP})
            std::signal(sig, restoreTtyAndDie);
        struct termios quiet = saved_;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // ECHONL still echoes the newline, so the cursor moves past the prompt when Enter is
        // pressed.
        quiet.c_lflag |= ECHONL;
        active_ = tcsetattr(fd_, TCSAFLUSH, &quiet) == 0;
    }
    ~EchoOff() {
        if (active_)
            tcsetattr(fd_, TCSAFLUSH, &saved_);
        // The five signals go back to their default actions, not to whatever actions they had
        // before.
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP})
            std::signal(sig, SIG_DFL);
        gTtyFd = -1;
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;
    bool active() const { return active_; }

private:
    int fd_;
    struct termios saved_ {};
    bool active_ = false;
};

} // namespace

Result<QString> readPassword(bool fromStdin, const char* prompt) {
    QByteArray line;
    if (fromStdin) {
        if (!readLine(STDIN_FILENO, line))
            return Result<QString>::failure(QStringLiteral("no password line on standard input"));
    } else {
        // Asks on the terminal itself, so the prompt works even when standard input is redirected;
        // O_CLOEXEC keeps the descriptor out of child processes.
        const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (tty < 0)
            return Result<QString>::failure(
                QStringLiteral("no terminal to ask for the password on; use --password-stdin"));
        bool got = false;
        {
            EchoOff quiet(tty);
            if (!quiet.active()) {
                ::close(tty);
                return Result<QString>::failure(
                    QStringLiteral("cannot switch the terminal's echo off; use --password-stdin"));
            }
            [[maybe_unused]] const ssize_t w = ::write(tty, prompt, std::strlen(prompt));
            got = readLine(tty, line);
        }
        ::close(tty);
        if (!got)
            return Result<QString>::failure(QStringLiteral("no password was typed"));
    }
    QString password = QString::fromUtf8(line);
    // The UTF-8 bytes are wiped here. The returned string still holds the password, and the caller
    // wipes it (passwd does so through wipe and Secrets).
    wipe(line);
    return password;
}

} // namespace vqx::cli
