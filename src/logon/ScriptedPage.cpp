/*
 * Maps each PageDocument query onto one named page-script operation, reached through the
 * subclass's run(), and turns the JSON answers into typed results. An answer that is missing or of
 * the wrong type becomes nothing or false, the same as a failed call.
 */
#include "logon/ScriptedPage.h"

#include "logon/PageScript.h"

#include <QJsonArray>

namespace vqx {

namespace {

std::optional<QString> toText(const std::optional<QJsonValue>& v) {
    // A number or any other non-string answer is treated like no answer.
    if (!v || !v->isString())
        return std::nullopt;
    return v->toString();
}

} // namespace

std::optional<QString> ScriptedPageDocument::readyState() {
    return toText(run("readyState", {}));
}

std::optional<QString> ScriptedPageDocument::url() {
    return toText(run("url", {}));
}

bool ScriptedPageDocument::hasFocus() {
    const std::optional<QJsonValue> r = run("focus", {});
    // toBool gives false for any answer that is not the boolean true.
    return r && r->toBool();
}

std::optional<std::vector<FormElement>> ScriptedPageDocument::formElements() {
    const std::optional<QJsonValue> r = run("forms", {});
    if (!r || !r->isArray())
        return std::nullopt;
    std::vector<FormElement> out;
    const QJsonArray list = r->toArray();
    out.reserve(size_t(list.size()));
    for (const QJsonValue& v : list)
        if (std::optional<FormElement> e = pagescript::toElement(v))
            out.push_back(std::move(*e));
    return out;
}

std::optional<qint64> ScriptedPageDocument::changeCount() {
    const std::optional<QJsonValue> r = run("changes", {});
    if (!r || !r->isDouble())
        return std::nullopt;
    // The number is truncated toward zero into a qint64.
    return qint64(r->toDouble());
}

std::optional<FormElement> ScriptedPageDocument::activeElement() {
    const std::optional<QJsonValue> r = run("active", {});
    return r ? pagescript::toElement(*r) : std::nullopt;
}

bool ScriptedPageDocument::setFormElementValue(const FormElement& which, const QString& value,
                                               const QString& requiredOrigin) {
    // Negative indexes are refused without any call into the page.
    if (which.form < 0 || which.element < 0)
        return false;
    const std::optional<QJsonValue> r =
        run("setForm", pagescript::setFormArgs(which, value, requiredOrigin));
    return r && r->toBool();
}

bool ScriptedPageDocument::setActiveElementValue(const QString& value, const QString& expectedType,
                                                 const QString& requiredOrigin) {
    const std::optional<QJsonValue> r =
        run("setActive", pagescript::setActiveArgs(value, expectedType, requiredOrigin));
    return r && r->toBool();
}

} // namespace vqx
