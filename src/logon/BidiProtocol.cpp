#include "logon/BidiProtocol.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace vqx::bidi {

namespace {

QLatin1String key(const char* k) {
    return QLatin1String(k);
}

} // namespace

QByteArray buildCommand(qint64 id, const QString& method, const QJsonObject& params) {
    const QJsonObject command{
        {key("id"), double(id)}, {key("method"), method}, {key("params"), params}};
    return QJsonDocument(command).toJson(QJsonDocument::Compact);
}

Message parseMessage(const QByteArray& json) {
    Message m;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return m;
    const QJsonObject o = doc.object();
    const QString type = o.value(key("type")).toString();
    const QJsonValue id = o.value(key("id"));
    if (type == QLatin1String("success") && id.isDouble()) {
        m.kind = Message::Kind::Reply;
        m.id = qint64(id.toDouble());
        m.result = o.value(key("result")).toObject();
    } else if (type == QLatin1String("error")) {
        // An error about a message the browser could not read carries a null id.
        m.kind = Message::Kind::Error;
        m.id = id.isDouble() ? qint64(id.toDouble()) : -1;
        m.error = o.value(key("error")).toString();
        m.errorMessage = o.value(key("message")).toString();
    } else if (type == QLatin1String("event") && o.value(key("method")).isString()) {
        m.kind = Message::Kind::Event;
        m.method = o.value(key("method")).toString();
        m.params = o.value(key("params")).toObject();
    }
    return m;
}

QJsonValue localValue(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::String:
        return QJsonObject{{key("type"), QLatin1String("string")}, {key("value"), value}};
    case QJsonValue::Double:
        return QJsonObject{{key("type"), QLatin1String("number")}, {key("value"), value}};
    case QJsonValue::Bool:
        return QJsonObject{{key("type"), QLatin1String("boolean")}, {key("value"), value}};
    case QJsonValue::Array: {
        QJsonArray items;
        for (const QJsonValue& v : value.toArray())
            items.append(localValue(v));
        return QJsonObject{{key("type"), QLatin1String("array")}, {key("value"), items}};
    }
    case QJsonValue::Object: {
        QJsonArray pairs;
        const QJsonObject o = value.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            pairs.append(QJsonArray{it.key(), localValue(it.value())});
        return QJsonObject{{key("type"), QLatin1String("object")}, {key("value"), pairs}};
    }
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return QJsonObject{{key("type"), QLatin1String("null")}};
}

std::optional<QString> stringResult(const QJsonObject& result) {
    if (result.value(key("type")).toString() != QLatin1String("success"))
        return std::nullopt;
    const QJsonObject value = result.value(key("result")).toObject();
    if (value.value(key("type")).toString() != QLatin1String("string") ||
        !value.value(key("value")).isString())
        return std::nullopt;
    return value.value(key("value")).toString();
}

quint16 listeningPort(const QByteArray& line) {
    static const QRegularExpression announced(
        QStringLiteral("^WebDriver BiDi listening on ws://127\\.0\\.0\\.1:(\\d{1,5})\\s*$"));
    const QRegularExpressionMatch m = announced.match(QString::fromLatin1(line));
    if (!m.hasMatch())
        return 0;
    const uint port = m.captured(1).toUInt();
    return port > 0 && port < 65536 ? quint16(port) : 0;
}

QString destroyedContext(const Message& event) {
    if (event.kind != Message::Kind::Event ||
        event.method != QLatin1String("browsingContext.contextDestroyed"))
        return {};
    return event.params.value(key("context")).toString();
}

} // namespace vqx::bidi
