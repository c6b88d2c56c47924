#pragma once

// The browser's DevTools protocol as messages: building calls, splitting the pipe's byte stream
// into messages, reading replies, errors and events, and keeping track of the calls that still
// wait for their answer. No I/O here, so every rule is tested on recorded messages.

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace vqx::devtools {

// One message from the browser.
struct Message {
    enum class Kind { Reply, Error, Event, Invalid };
    Kind kind = Kind::Invalid;
    qint64 id = -1; // replies and errors
    QJsonObject result;
    int errorCode = 0;
    QString errorMessage;
    QString method; // events
    QJsonObject params;
    QString sessionId; // empty: the browser itself
};

// A call as it goes down the pipe: one compact JSON object ended by a NUL byte.
QByteArray buildCall(qint64 id, const QString& method, const QJsonObject& params = {},
                     const QString& sessionId = {});
Message parseMessage(const QByteArray& json);

// Cuts the byte stream into NUL-ended messages, searching every byte once. A message that grows
// past the limit without its end (however many complete ones came before it) means the stream
// can no longer be trusted: the splitter then reports overflow for good.
class FrameSplitter {
public:
    static constexpr qsizetype kMaxMessageBytes = 64 * 1024 * 1024;
    void append(const QByteArray& bytes);
    std::optional<QByteArray> next();
    bool overflowed() const { return overflowed_; }

private:
    void compact();

    QByteArray buffer_;
    qsizetype start_ = 0;     // where the next message begins
    qsizetype scanned_ = 0;   // searched up to here without finding a message end
    qsizetype tailStart_ = 0; // after the last message end seen
    bool overflowed_ = false;
};

// What became of a call.
struct Outcome {
    enum class State { Waiting, Done, Failed, Gone };
    State state = State::Waiting; // Gone: its page closed (or the browser ended) first
    QJsonObject result;
    QString error;
};

// The calls sent and not yet answered, by id. A page that closes while one of its calls waits
// ends that call at once ("Gone"), so the caller never waits out its time-out for an answer
// that cannot come.
class PendingCalls {
public:
    qint64 open(const QString& sessionId);
    // Feeds one message; returns true when it settled a call.
    bool feed(const Message& message);
    // Every waiting call of the session ends as Gone (the page was closed or detached).
    void sessionGone(const QString& sessionId);
    // Every waiting call ends as Gone (the browser ended).
    void allGone();
    const Outcome* find(qint64 id) const;
    // The outcome, forgotten afterwards; nothing for an unknown id.
    std::optional<Outcome> take(qint64 id);
    size_t waiting() const;

private:
    struct Entry {
        QString sessionId;
        Outcome outcome;
    };
    qint64 nextId_ = 1;
    std::map<qint64, Entry> calls_;
};

// The session an event says is gone (Target.detachedFromTarget, Inspector.detached), or
// nothing. Target.targetDestroyed names a target, not a session: see `destroyedTarget`.
std::optional<QString> detachedSession(const Message& event);
std::optional<QString> destroyedTarget(const Message& event);

// One target of Target.getTargets.
struct TargetInfo {
    QString targetId;
    QString type; // "page" for a tab
    QString title;
    QString url;
};
std::vector<TargetInfo> parseTargets(const QJsonObject& result);

// The value of a Runtime.evaluate / Runtime.callFunctionOn reply made with returnByValue;
// nothing when the script threw.
std::optional<QJsonValue> evaluatedValue(const QJsonObject& result);

} // namespace vqx::devtools
