#include "browser/WebPageDocument.h"

#include "crypto/Ansi.h"
#include "logon/PageScript.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include <memory>

namespace vqx {

namespace {

std::optional<QString> toText(const std::optional<QJsonValue>& v) {
    if (!v || !v->isString())
        return std::nullopt;
    return v->toString();
}

} // namespace

WebPageDocument::WebPageDocument(QWebEnginePage* page, int timeoutMs)
    : page_(page), timeoutMs_(timeoutMs) {}

std::optional<QJsonValue> WebPageDocument::call(const char* op, const QJsonObject& args) {
    if (!page_)
        return std::nullopt;
    // The argument text and the script carry the value written into the page (setForm,
    // setActive): wiped once used. The JSON objects inside Qt are out of reach.
    QByteArray json = QJsonDocument(pagescript::arguments(op, args)).toJson(QJsonDocument::Compact);
    QString jsonText = QString::fromUtf8(json);
    wipe(json);
    QString script =
        QLatin1String(pagescript::functionText()) + QLatin1Char('(') + jsonText + QLatin1Char(')');
    wipe(jsonText);

    // The answer may come after we gave up (or never, when the page goes): the callback then
    // writes into state that outlives this frame, and finds no loop to stop.
    struct Answer {
        bool arrived = false;
        QString text;
    };
    auto answer = std::make_shared<Answer>();
    QEventLoop loop;
    QPointer<QEventLoop> waiting(&loop);
    page_->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                         [answer, waiting](const QVariant& result) {
                             answer->arrived = true;
                             answer->text = result.toString();
                             if (waiting)
                                 waiting->quit();
                             else
                                 wipe(answer->text); // too late: nobody reads it
                         });
    // Qt has converted it for the engine by now; should it still hold the text, it keeps it.
    releaseSecret(script);
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
    // The page going away while we wait ends the wait at once.
    QObject::connect(page_.data(), &QObject::destroyed, &loop, &QEventLoop::quit);
    if (!answer->arrived) {
        bound.start(timeoutMs_);
        loop.exec();
    }
    if (!answer->arrived)
        return std::nullopt;
    // The answer of a read carries the inputs' values (a typed password).
    std::optional<QJsonValue> result = pagescript::resultOf(answer->text);
    wipe(answer->text);
    return result;
}

std::optional<QString> WebPageDocument::readyState() {
    return toText(call("readyState", {}));
}

std::optional<QString> WebPageDocument::url() {
    return toText(call("url", {}));
}

std::optional<std::vector<FormElement>> WebPageDocument::formElements() {
    const std::optional<QJsonValue> r = call("forms", {});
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

std::optional<qint64> WebPageDocument::changeCount() {
    const std::optional<QJsonValue> r = call("changes", {});
    if (!r || !r->isDouble())
        return std::nullopt;
    return qint64(r->toDouble());
}

std::optional<FormElement> WebPageDocument::activeElement() {
    const std::optional<QJsonValue> r = call("active", {});
    return r ? pagescript::toElement(*r) : std::nullopt;
}

bool WebPageDocument::setFormElementValue(const FormElement& which, const QString& value,
                                          const QString& requiredOrigin) {
    if (which.form < 0 || which.element < 0)
        return false;
    const std::optional<QJsonValue> r =
        call("setForm", pagescript::setFormArgs(which, value, requiredOrigin));
    return r && r->toBool();
}

bool WebPageDocument::setActiveElementValue(const QString& value, const QString& expectedType,
                                            const QString& requiredOrigin) {
    const std::optional<QJsonValue> r =
        call("setActive", pagescript::setActiveArgs(value, expectedType, requiredOrigin));
    return r && r->toBool();
}

} // namespace vqx
