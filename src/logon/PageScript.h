#pragma once

#include "logon/PageDocument.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace vqx::pagescript {

// The one function every page call runs, in an isolated world of the page, with one JSON
// argument object {op, ...}. It answers with a JSON text {ok, r}. Operations: "readyState",
// "url", "focus" (the document has the keyboard focus), "forms", "active", "setForm",
// "setActive". Both browsers (the internal one and a driven desktop browser) run this same text.
const char* functionText();

// The argument object of operation `op`.
QJsonObject arguments(const char* op, const QJsonObject& args);
// The operation's result from the function's answer; nothing when the script failed.
std::optional<QJsonValue> resultOf(const QString& answer);

std::optional<FormElement> toElement(const QJsonValue& v);
QJsonObject setFormArgs(const FormElement& which, const QString& value, const QString& origin);
QJsonObject setActiveArgs(const QString& value, const QString& expectedType, const QString& origin);

} // namespace vqx::pagescript
