#pragma once

// WebDriver BiDi as messages: building commands, reading replies, errors and events, the
// values handed to a page function, and the line the browser announces its port with. No I/O
// here, so every rule is tested on recorded messages.

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace vqx::bidi {

// One message from the browser.
struct Message {
    enum class Kind { Reply, Error, Event, Invalid };
    Kind kind = Kind::Invalid;
    qint64 id = -1; // replies and errors
    QJsonObject result;
    QString error;        // the error code ("no such frame")
    QString errorMessage; // its text
    QString method;       // events
    QJsonObject params;
};

// A command as it goes over the socket: one compact JSON object.
QByteArray buildCommand(qint64 id, const QString& method, const QJsonObject& params = {});
Message parseMessage(const QByteArray& json);

// A JSON value as the protocol's local value (a page function's argument): strings, numbers,
// booleans, null, arrays and objects (as key/value lists).
QJsonValue localValue(const QJsonValue& value);

// The text a script.callFunction reply carries as its result; nothing when the function threw
// or answered anything but a string.
std::optional<QString> stringResult(const QJsonObject& result);

// The port of "WebDriver BiDi listening on ws://127.0.0.1:PORT" (only on that address); 0 for
// any other line.
quint16 listeningPort(const QByteArray& line);

// The context an event says is gone (browsingContext.contextDestroyed), or "".
QString destroyedContext(const Message& event);

} // namespace vqx::bidi
