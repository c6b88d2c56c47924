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

WebPageDocument::WebPageDocument(QWebEnginePage* page, int timeoutMs)
    : page_(page), timeoutMs_(timeoutMs) {}

std::optional<QJsonValue> WebPageDocument::run(const char* op, const QJsonObject& args) {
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

} // namespace vqx
