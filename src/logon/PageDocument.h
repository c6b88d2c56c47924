#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace vqx {

// One element of a form of the page, as the logon routines read it. Values are compared
// exactly; `type` as the page reports it (callers lower-case it).
struct FormElement {
    // Index of its form in the document's forms; one past the last form for the group of the
    // boxes outside every form (and inside open shadow roots); -1 when unknown.
    int form = -1;
    int element = -1; // index in that form's elements
    QString type;
    QString name;
    QString id;
    QString value;
    // activeElement() only: the origin of the page the element was read from, in the form a
    // write's required origin takes (see originOf). Empty when unknown.
    QString origin;
    // False for a box the page does not show (display none, visibility hidden, no size).
    bool visible = true;
};

// The document of the page a browser shows: what navigate-and-enter, field identification and
// typing need, and nothing more. The top-level document is read, and after it the frames of its
// own origin (any depth); a frame of another origin is never entered. Every call answers for the page as it is at that moment and may fail (the page is
// gone, navigating, or does not answer): a failure is nothing / false, never an exception.
// Calls run the event loop while they wait for the browser, so the windows stay live.
//
// Writes carry the origin (scheme://host[:port], or file:// and the exact path of a local file)
// that the page must have at the moment of the write; a page of any other origin is left
// untouched and the write returns false. Values are
// set as typing sets them (the element's own value setter, then "input" and "change" events).
class PageDocument {
public:
    virtual ~PageDocument() = default;

    virtual std::optional<QString> readyState() = 0; // "loading", "interactive", "complete"
    virtual std::optional<QString> url() = 0;
    // Every element of every form, forms and elements in document order, then the boxes
    // outside every form as one more group.
    virtual std::optional<std::vector<FormElement>> formElements() = 0;
    // A number that changes whenever the page's DOM changes (nothing when the page does not
    // answer): waits end early when it moves.
    virtual std::optional<qint64> changeCount() { return std::nullopt; }
    // The focused element; nothing when no element has the focus or the page does not answer.
    virtual std::optional<FormElement> activeElement() = 0;

    // Sets the value of form element (form, element) of a snapshot from formElements().
    virtual bool setFormElementValue(const FormElement& which, const QString& value,
                                     const QString& requiredOrigin) = 0;
    // Sets the value of the element that has the focus now, only while its lower-cased type
    // is still `expectedType` ("text", "password"): the focus may have moved since
    // activeElement() was read, and a password must never land in a visible text box.
    virtual bool setActiveElementValue(const QString& value, const QString& expectedType,
                                       const QString& requiredOrigin) = 0;
};

} // namespace vqx
