#include "browser/WebPageDocument.h"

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

// Overwrites a buffer that held a value for the page before it is freed.
void wipe(QString& s) {
    s.fill(QChar(u'\0'));
    s.clear();
}
void wipe(QByteArray& b) {
    b.fill('\0');
    b.clear();
}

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
    QByteArray json = QJsonDocument(pagescript::arguments(op, args)).toJson(QJsonDocument::Compact);
    QString script = QLatin1String(pagescript::functionText()) + QLatin1Char('(') +
                     QString::fromUtf8(json) + QLatin1Char(')');
    wipe(json);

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
                         });
    wipe(script);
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
    return pagescript::resultOf(answer->text);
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
