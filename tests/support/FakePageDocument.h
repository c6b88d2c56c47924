#pragma once

// An in-memory page for the logon routines' tests: forms of inputs, a ready state, an address
// and a focused input. Writes obey the seam's rule (only into a page of the required origin)
// and are logged, so a test sees what was attempted as well as what was written. Values cross
// as copies with buffers of their own, as with a real page in another process: the program wipes
// what it read and wrote, and the page keeps its own.

#include "crypto/Ansi.h"
#include "logon/Origin.h"
#include "logon/PageDocument.h"

#include <QString>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vqx::test {

class FakePageDocument : public PageDocument {
public:
    struct Write {
        int index; // into elements; -1 when no input qualified (none focused, or another kind)
        QString value;
        QString requiredOrigin;
        bool accepted;
    };

    QString pageUrl;
    QString state = QStringLiteral("complete");
    std::vector<FormElement> elements;
    int active = -1;       // index into elements of the focused input, -1 for none
    bool answering = true; // false: every call fails, as a page that does not answer
    std::vector<Write> writes;
    std::map<std::string, int> reads; // calls per read ("readyState", "url", ...)
    // Runs before every read, so a test can change the page between two reads.
    std::function<void(FakePageDocument&, const std::string& call)> beforeRead;
    // Runs before every write, so a test can move the focus between a read and a write.
    std::function<void(FakePageDocument&)> beforeWrite;

    // Appends an input to form `form`; returns its index in elements.
    int add(const QString& type, const QString& name, const QString& id,
            const QString& value = QString(), int form = 0) {
        int inForm = 0;
        for (const FormElement& e : elements)
            inForm += e.form == form ? 1 : 0;
        elements.push_back({form, inForm, type, name, id, value, {}, true});
        return int(elements.size()) - 1;
    }
    const QString& value(int index) const { return elements.at(size_t(index)).value; }
    int acceptedWrites() const {
        int n = 0;
        for (const Write& w : writes)
            n += w.accepted ? 1 : 0;
        return n;
    }

    std::optional<QString> readyState() override {
        if (!read("readyState"))
            return std::nullopt;
        return state;
    }
    std::optional<QString> url() override {
        if (!read("url"))
            return std::nullopt;
        return pageUrl;
    }
    std::optional<std::vector<FormElement>> formElements() override {
        if (!read("formElements"))
            return std::nullopt;
        std::vector<FormElement> out = elements;
        for (FormElement& e : out)
            e.value = secretCopy(e.value);
        return out;
    }
    std::optional<FormElement> activeElement() override {
        if (!read("activeElement") || active < 0)
            return std::nullopt;
        FormElement e = elements.at(size_t(active));
        e.value = secretCopy(e.value);
        e.origin = originOf(pageUrl); // read in the same call as the value
        return e;
    }
    bool setFormElementValue(const FormElement& which, const QString& value,
                             const QString& requiredOrigin) override {
        int index = -1;
        for (size_t i = 0; i < elements.size(); ++i)
            if (elements[i].form == which.form && elements[i].element == which.element)
                index = int(i);
        if (beforeWrite)
            beforeWrite(*this);
        return write(index, value, requiredOrigin);
    }
    bool setActiveElementValue(const QString& value, const QString& expectedType,
                               const QString& requiredOrigin) override {
        if (beforeWrite)
            beforeWrite(*this);
        // The focused input must still be of the kind the caller read.
        const bool sameKind = active >= 0 && !expectedType.isEmpty() &&
                              elements[size_t(active)].type.toLower() == expectedType.toLower();
        return write(sameKind ? active : -1, value, requiredOrigin);
    }

private:
    bool read(const std::string& call) {
        ++reads[call];
        if (beforeRead)
            beforeRead(*this, call);
        return answering;
    }
    bool write(int index, const QString& value, const QString& requiredOrigin) {
        const bool accepted = answering && index >= 0 && !requiredOrigin.isEmpty() &&
                              originOf(pageUrl) == requiredOrigin;
        writes.push_back({index, secretCopy(value), requiredOrigin, accepted});
        if (accepted)
            elements[size_t(index)].value = secretCopy(value);
        return accepted;
    }
};

} // namespace vqx::test
