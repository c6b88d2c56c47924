/*
 * Runs a browser as a child process and talks to it over a Unix socket pair. Outgoing messages
 * queue in outgoing_ and go out without blocking; a write notifier is woken only when the socket
 * is full. Incoming bytes go into the frame splitter, and each complete message is parsed, matched
 * to a waiting call and, if it is an event, emitted. call() registers an id, sends, and runs the
 * event loop until the answer comes or the wait ends. closeChannel() is the one teardown: it fails
 * every waiting call and emits ended() once for an open channel.
 */
#include "logon/DevToolsPipe.h"

#include "base/Module1.h"
#include "crypto/Ansi.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

namespace vqx {

DevToolsPipe::DevToolsPipe(QObject* parent) : QObject(parent) {}

DevToolsPipe::~DevToolsPipe() {
    stop(2000);
}

bool DevToolsPipe::start(const QString& program, const QStringList& arguments) {
    // Already running returns true without starting a second browser; a channel left from a
    // browser that ended is closed first.
    if (running())
        return true;
    closeChannel();
    int pair[2] = {-1, -1};
    // SOCK_CLOEXEC keeps both ends out of the program the child runs, except for the copies made
    // in the modifier.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return false;
    // pair[1] goes to the browser; pair[0] stays here as fd_.
    const int browserEnd = pair[1];
    process_ = std::make_unique<QProcess>();
    process_->setProgram(program);
    process_->setArguments(arguments);
    process_->setStandardInputFile(QProcess::nullDevice());
    process_->setStandardOutputFile(QProcess::nullDevice());
    process_->setStandardErrorFile(QProcess::nullDevice());
    // In the child, before the program runs: the browser's end becomes descriptors 3 and 4
    // (dup2 clears close-on-exec on the copies). Only async-signal-safe calls here.
    process_->setChildProcessModifier([browserEnd] {
        // Copied to a spare descriptor numbered 10 or above first. If browserEnd were 3 or 4
        // itself, dup2 onto the same number would change nothing and leave close-on-exec set. The
        // spare keeps close-on-exec and goes away at exec; a failure ends the child before the
        // program runs.
        const int spare = ::fcntl(browserEnd, F_DUPFD_CLOEXEC, 10);
        if (spare < 0 || ::dup2(spare, 3) < 0 || ::dup2(spare, 4) < 0)
            ::_exit(127);
    });
    process_->start();
    // The parent's copy of the browser end is closed whether or not the start worked. While it
    // stayed open, reads on our end would never see end-of-stream after the browser dies.
    const bool started = process_->waitForStarted(10000);
    ::close(browserEnd);
    if (!started) {
        ::close(pair[0]);
        process_.reset();
        return false;
    }
    // Non-blocking, so the read and send loops stop at EAGAIN instead of stalling the event loop.
    fd_ = pair[0];
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
    readNotifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    connect(readNotifier_.get(), &QSocketNotifier::activated, this, &DevToolsPipe::readAvailable);
    writeNotifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Write);
    // Writes go out directly. The write notifier is switched on only when a send would block;
    // otherwise it would fire all the time on a writable socket.
    writeNotifier_->setEnabled(false);
    connect(writeNotifier_.get(), &QSocketNotifier::activated, this, &DevToolsPipe::flushWrites);
    // When the browser exits, the channel closes and every waiting call ends as Gone.
    connect(process_.get(), &QProcess::finished, this, [this] { closeChannel(); });
    // A fresh splitter, so no partial message from an earlier browser is joined to this one's.
    splitter_ = devtools::FrameSplitter();
    return true;
}

bool DevToolsPipe::running() const {
    return fd_ >= 0 && process_ && process_->state() != QProcess::NotRunning;
}

qint64 DevToolsPipe::processId() const {
    return process_ ? process_->processId() : 0;
}

void DevToolsPipe::send(QByteArray bytes) {
    // Calls carry the values written into pages: no copy is left behind once sent.
    // Copied in: appended to an empty queue, a QByteArray would be shared, not copied, and
    // the wipe would blank the call before it is sent.
    outgoing_.append(bytes.constData(), bytes.size());
    wipe(bytes);
    flushWrites();
}

void DevToolsPipe::flushWrites() {
    while (fd_ >= 0 && !outgoing_.isEmpty()) {
        // MSG_NOSIGNAL: a browser that has gone gives an error, not SIGPIPE.
        const ssize_t n =
            ::send(fd_, outgoing_.constData(), size_t(outgoing_.size()), MSG_NOSIGNAL);
        if (n > 0) {
            // A partial send keeps only the unsent rest and wipes the old buffer. Example: with
            // 100 bytes queued and 60 sent, rest holds the last 40.
            QByteArray rest = outgoing_.mid(n);
            wipe(outgoing_);
            outgoing_ = std::move(rest);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // The socket is full, so the write notifier calls again when it can take more.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            writeNotifier_->setEnabled(true);
            return;
        }
        // n == 0 or any other error leaves the channel unusable.
        closeChannel();
        return;
    }
    if (writeNotifier_)
        writeNotifier_->setEnabled(false);
}

void DevToolsPipe::readAvailable() {
    char buffer[65536];
    for (;;) {
        if (fd_ < 0)
            return;
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n > 0) {
            splitter_.append(QByteArray(buffer, qsizetype(n)));
            explicit_bzero(buffer, size_t(n)); // answers carry the values read from pages
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        closeChannel(); // end of stream or an error: the browser is gone
        return;
    }
    // A message whose end has not come within the splitter's limit closes the channel, and its
    // waiting calls end as Gone.
    if (splitter_.overflowed()) {
        closeChannel();
        return;
    }
    // pending_ sees each message before listeners get events, so a detach has already failed its
    // session's calls when it is emitted.
    while (std::optional<QByteArray> raw = splitter_.next()) {
        const devtools::Message message = devtools::parseMessage(*raw);
        wipe(*raw);
        pending_.feed(message);
        if (message.kind == devtools::Message::Kind::Event)
            Q_EMIT eventReceived(message);
    }
}

// Safe to call twice, because ended() is emitted only when a descriptor was open. The notifiers go
// before the descriptor closes, so none is left watching a closed, possibly reused, number.
void DevToolsPipe::closeChannel() {
    const bool wasOpen = fd_ >= 0;
    readNotifier_.reset();
    writeNotifier_.reset();
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    outgoing_.clear();
    pending_.allGone();
    if (wasOpen)
        Q_EMIT ended();
}

Result<QJsonObject> DevToolsPipe::call(const QString& method, const QJsonObject& params,
                                       const QString& sessionId, int timeoutMs) {
    if (!running())
        return Result<QJsonObject>::failure(QStringLiteral("the browser is not running"));
    // The id is registered before the send, so an answer that arrives at once still finds its
    // entry.
    const qint64 id = pending_.open(sessionId);
    send(devtools::buildCall(id, method, params, sessionId));
    WaitMsOrUntil(timeoutMs, [this, id] {
        const devtools::Outcome* o = pending_.find(id);
        return !o || o->state != devtools::Outcome::State::Waiting;
    });
    // Taken in every case, so no entry stays behind; an answer that arrives after a time-out finds
    // no entry and feed drops it.
    const std::optional<devtools::Outcome> out = pending_.take(id);
    if (!out)
        return Result<QJsonObject>::failure(QStringLiteral("lost call"));
    switch (out->state) {
    case devtools::Outcome::State::Done:
        return out->result;
    case devtools::Outcome::State::Failed:
        return Result<QJsonObject>::failure(out->error);
    case devtools::Outcome::State::Gone:
        return Result<QJsonObject>::failure(QStringLiteral("the page or the browser is gone"));
    case devtools::Outcome::State::Waiting:
        break;
    }
    return Result<QJsonObject>::failure(QStringLiteral("timed out"));
}

void DevToolsPipe::post(const QString& method, const QJsonObject& params,
                        const QString& sessionId) {
    if (!running())
        return;
    const qint64 id = pending_.open(sessionId);
    // The id is used up but has no entry, so feed drops the answer.
    pending_.take(id); // nobody waits for this answer
    send(devtools::buildCall(id, method, params, sessionId));
}

// Asks the browser to close, then terminates it, then kills it, waiting graceMs at each step. The
// second check kills a process that is still alive although its channel is already closed and
// running() is false.
void DevToolsPipe::stop(int graceMs) {
    if (!process_)
        return;
    if (running()) {
        post(QStringLiteral("Browser.close"));
        if (!process_->waitForFinished(graceMs)) {
            process_->terminate();
            if (!process_->waitForFinished(graceMs))
                process_->kill();
        }
    }
    if (process_->state() != QProcess::NotRunning) {
        process_->kill();
        process_->waitForFinished(graceMs);
    }
    closeChannel();
    process_.reset();
}

} // namespace vqx
