#pragma once

// A real page with a navigation slipped in between two page calls: right after the focused
// input has been read (once), `between` takes the page elsewhere and waits for it there. The
// routine that read must then not write into the page that came.

#include "logon/PageDocument.h"

#include <functional>

namespace vqx::test {

class NavigateAfterRead final : public PageDocument {
public:
    NavigateAfterRead(PageDocument& inner, std::function<void()> between)
        : inner_(inner), between_(std::move(between)) {}

    std::optional<QString> readyState() override { return inner_.readyState(); }
    std::optional<QString> url() override { return inner_.url(); }
    std::optional<std::vector<FormElement>> formElements() override {
        return inner_.formElements();
    }
    std::optional<FormElement> activeElement() override {
        std::optional<FormElement> read = inner_.activeElement();
        if (between_) {
            const std::function<void()> once = std::move(between_);
            between_ = nullptr;
            once();
        }
        return read;
    }
    bool setFormElementValue(const FormElement& which, const QString& value,
                             const QString& requiredOrigin) override {
        return inner_.setFormElementValue(which, value, requiredOrigin);
    }
    bool setActiveElementValue(const QString& value, const QString& expectedType,
                               const QString& requiredOrigin) override {
        return inner_.setActiveElementValue(value, expectedType, requiredOrigin);
    }

private:
    PageDocument& inner_;
    std::function<void()> between_;
};

} // namespace vqx::test
