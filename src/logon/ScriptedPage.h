#pragma once

#include "logon/PageDocument.h"

#include <QJsonObject>
#include <QJsonValue>

#include <optional>

namespace vqx {

// The document of a tab of a driven browser: every call runs one operation of the page script
// (PageScript) in the page, its arguments handed over as values. Each browser says how one
// operation reaches its page; what the answers mean is the same for all.
class ScriptedPageDocument : public PageDocument {
public:
    std::optional<QString> readyState() override;
    std::optional<QString> url() override;
    std::optional<std::vector<FormElement>> formElements() override;
    std::optional<FormElement> activeElement() override;
    std::optional<qint64> changeCount() override;
    bool setFormElementValue(const FormElement& which, const QString& value,
                             const QString& requiredOrigin) override;
    bool setActiveElementValue(const QString& value, const QString& expectedType,
                               const QString& requiredOrigin) override;

    // The tab's document has the keyboard focus.
    bool hasFocus();

protected:
    // Runs operation `op` of the page script with `args` in the page: its answer, or nothing
    // when the call failed (the page is gone, navigating, or does not answer).
    virtual std::optional<QJsonValue> run(const char* op, const QJsonObject& args) = 0;
};

} // namespace vqx
