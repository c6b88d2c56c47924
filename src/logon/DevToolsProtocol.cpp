/*
 * Holds the DevTools wire format and its bookkeeping, with no I/O of its own. Calls are compact
 * JSON objects ending in a NUL byte. FrameSplitter cuts the incoming stream at NULs and limits the
 * unfinished tail. parseMessage sorts each piece into an answer, an error or an event.
 * PendingCalls keeps each sent call by id with its session and records whether it is done, failed
 * or gone. The other functions read detach and destroy events, target lists and evaluated values
 * out of messages and results.
 */
#include "logon/DevToolsProtocol.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>
#include <cmath>

namespace vqx::devtools {

namespace {

QLatin1String key(const char* k) {
    return QLatin1String(k);
}

} // namespace

QByteArray buildCall(qint64 id, const QString& method, const QJsonObject& params,
                     const QString& sessionId) {
    // Example: buildCall(7, "Page.enable", {}, "") gives {"id":7,"method":"Page.enable"} followed
    // by one NUL; params and sessionId appear only when non-empty.
    QJsonObject call{{key("id"), id}, {key("method"), method}};
    if (!params.isEmpty())
        call.insert(key("params"), params);
    if (!sessionId.isEmpty())
        call.insert(key("sessionId"), sessionId);
    QByteArray bytes = QJsonDocument(call).toJson(QJsonDocument::Compact);
    // The NUL ends each message on the pipe; FrameSplitter splits the incoming direction at the
    // same byte.
    bytes.append('\0');
    return bytes;
}

Message parseMessage(const QByteArray& json) {
    Message m;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    // Text that is not a JSON object gives a Message with nothing filled in.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return m;
    const QJsonObject o = doc.object();
    m.sessionId = o.value(key("sessionId")).toString();
    const QJsonValue id = o.value(key("id"));
    // A numeric id makes the message an answer. Example: 5 becomes id 5, while -1, 2.5 and NaN are
    // dropped (every comparison with NaN is false).
    if (id.isDouble()) {
        // Our ids are small whole numbers; anything else (a fraction, a number past what a
        // double holds exactly) answers no call of ours and must not be converted blindly.
        const double value = id.toDouble();
        constexpr double kMaxExactId = 9007199254740992.0; // 2^53
        if (!(value >= 0 && value <= kMaxExactId) || value != std::floor(value))
            return m;
        m.id = qint64(value);
        // An error object wins over a result. With neither, the id is set but the kind stays as
        // constructed.
        if (o.value(key("error")).isObject()) {
            const QJsonObject e = o.value(key("error")).toObject();
            m.kind = Message::Kind::Error;
            m.errorCode = e.value(key("code")).toInt();
            m.errorMessage = e.value(key("message")).toString();
        } else if (o.value(key("result")).isObject()) {
            m.kind = Message::Kind::Reply;
            m.result = o.value(key("result")).toObject();
        }
        return m;
    }
    // Without a numeric id, a string method marks an event; a message whose id is a string also
    // ends up here.
    if (o.value(key("method")).isString()) {
        m.kind = Message::Kind::Event;
        m.method = o.value(key("method")).toString();
        m.params = o.value(key("params")).toObject();
    }
    return m;
}

void FrameSplitter::append(const QByteArray& bytes) {
    if (overflowed_)
        return;
    const qsizetype oldSize = buffer_.size();
    buffer_.append(bytes);
    // Only the part after the last message end can still grow without bound: the limit is on
    // it, however many complete messages lie before it.
    const qsizetype lastEnd = bytes.lastIndexOf('\0');
    // Example: with 10 bytes held and "ab\0cd" appended, lastEnd is 2 and tailStart_ becomes 13,
    // so only the 2 bytes "cd" count against kMaxMessageBytes.
    if (lastEnd >= 0)
        tailStart_ = oldSize + lastEnd + 1;
    if (buffer_.size() - tailStart_ > kMaxMessageBytes) {
        // Overflow is final: the buffer is dropped, later appends are ignored and next() gives
        // nothing, so the owner has to close the stream.
        overflowed_ = true;
        buffer_.clear();
        start_ = scanned_ = tailStart_ = 0;
    }
}

std::optional<QByteArray> FrameSplitter::next() {
    if (overflowed_)
        return std::nullopt;
    // Bytes already searched are not searched again.
    const qsizetype end = buffer_.indexOf('\0', scanned_);
    // No end yet: every byte is marked as searched, and the tail waits for more.
    if (end < 0) {
        scanned_ = buffer_.size();
        compact();
        return std::nullopt;
    }
    // The message leaves out its NUL, and two NULs in a row give an empty message.
    QByteArray message = buffer_.mid(start_, end - start_);
    start_ = scanned_ = end + 1;
    compact();
    return message;
}

void FrameSplitter::compact() {
    // Taken messages are cut off the front now and then, not after every message.
    if (start_ == 0 || (start_ < buffer_.size() && start_ < 64 * 1024))
        return;
    // The messages taken are cleared before the bytes after them move over them.
    std::fill(buffer_.begin(), buffer_.begin() + start_, '\0');
    buffer_.remove(0, start_);
    // Every position shifts by the bytes removed, and tailStart_ cannot go below 0.
    scanned_ -= start_;
    tailStart_ = std::max<qsizetype>(0, tailStart_ - start_);
    start_ = 0;
}

qint64 PendingCalls::open(const QString& sessionId) {
    // Ids come from a counter that only grows, so a late answer to a taken call cannot match a
    // newer one.
    const qint64 id = nextId_++;
    calls_[id] = Entry{sessionId, {}};
    return id;
}

bool PendingCalls::feed(const Message& message) {
    if (message.kind == Message::Kind::Event) {
        if (const std::optional<QString> gone = detachedSession(message))
            sessionGone(*gone);
        return false;
    }
    if (message.kind != Message::Kind::Reply && message.kind != Message::Kind::Error)
        return false;
    // An answer counts only for a known id that is still waiting and belongs to the same session,
    // so a duplicate answer or one after take() is ignored.
    const auto it = calls_.find(message.id);
    // An answer for another session's call of the same id would be a confused stream.
    if (it == calls_.end() || it->second.outcome.state != Outcome::State::Waiting ||
        it->second.sessionId != message.sessionId)
        return false;
    Outcome& out = it->second.outcome;
    if (message.kind == Message::Kind::Reply) {
        out.state = Outcome::State::Done;
        out.result = message.result;
    } else {
        out.state = Outcome::State::Failed;
        out.error = message.errorMessage;
    }
    return true;
}

void PendingCalls::sessionGone(const QString& sessionId) {
    // An empty session is ignored, so a detach without one cannot fail the browser-level calls,
    // whose session is empty.
    if (sessionId.isEmpty())
        return;
    for (auto& [id, entry] : calls_)
        if (entry.sessionId == sessionId && entry.outcome.state == Outcome::State::Waiting)
            entry.outcome.state = Outcome::State::Gone;
}

// Done and failed outcomes are kept so their callers can still take them.
void PendingCalls::allGone() {
    for (auto& [id, entry] : calls_)
        if (entry.outcome.state == Outcome::State::Waiting)
            entry.outcome.state = Outcome::State::Gone;
}

const Outcome* PendingCalls::find(qint64 id) const {
    const auto it = calls_.find(id);
    return it == calls_.end() ? nullptr : &it->second.outcome;
}

std::optional<Outcome> PendingCalls::take(qint64 id) {
    const auto it = calls_.find(id);
    if (it == calls_.end())
        return std::nullopt;
    // The outcome is moved out and its entry erased, so a second take() for the same id gives
    // nothing.
    Outcome out = std::move(it->second.outcome);
    calls_.erase(it);
    return out;
}

size_t PendingCalls::waiting() const {
    size_t n = 0;
    for (const auto& [id, entry] : calls_)
        n += entry.outcome.state == Outcome::State::Waiting ? 1 : 0;
    return n;
}

std::optional<QString> detachedSession(const Message& event) {
    if (event.kind != Message::Kind::Event)
        return std::nullopt;
    // Target.detachedFromTarget names the session in its params, while Inspector.detached arrives
    // on the session itself.
    if (event.method == QLatin1String("Target.detachedFromTarget")) {
        const QString s = event.params.value(key("sessionId")).toString();
        if (!s.isEmpty())
            return s;
    }
    if (event.method == QLatin1String("Inspector.detached") && !event.sessionId.isEmpty())
        return event.sessionId;
    return std::nullopt;
}

std::optional<QString> destroyedTarget(const Message& event) {
    if (event.kind != Message::Kind::Event)
        return std::nullopt;
    if (event.method == QLatin1String("Target.targetDestroyed") ||
        event.method == QLatin1String("Target.detachedFromTarget")) {
        // Both events carry the target in params.targetId; an empty one gives nothing.
        const QString t = event.params.value(key("targetId")).toString();
        if (!t.isEmpty())
            return t;
    }
    return std::nullopt;
}

std::vector<TargetInfo> parseTargets(const QJsonObject& result) {
    std::vector<TargetInfo> out;
    for (const QJsonValue& v : result.value(key("targetInfos")).toArray()) {
        const QJsonObject t = v.toObject();
        TargetInfo info{t.value(key("targetId")).toString(), t.value(key("type")).toString(),
                        t.value(key("title")).toString(), t.value(key("url")).toString()};
        // Entries without a targetId are dropped, and missing fields become empty strings.
        if (!info.targetId.isEmpty())
            out.push_back(std::move(info));
    }
    return out;
}

std::optional<QJsonValue> evaluatedValue(const QJsonObject& result) {
    // A thrown exception, or a result object with no value field, gives nothing.
    if (result.contains(key("exceptionDetails")))
        return std::nullopt;
    const QJsonObject r = result.value(key("result")).toObject();
    if (r.isEmpty() || !r.contains(key("value")))
        return std::nullopt;
    return r.value(key("value"));
}

} // namespace vqx::devtools
