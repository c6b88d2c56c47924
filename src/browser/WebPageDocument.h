#pragma once

#include "logon/ScriptedPage.h"

#include <QJsonValue>
#include <QPointer>

#include <optional>

class QWebEnginePage;

namespace vqx {

// PageDocument over a Qt WebEngine page. Every read and write is one script run in an isolated
// world, so the page's own scripts cannot see it or redefine what it uses; arguments go in as
// JSON, never as text pasted into the script. Each call waits for the answer with the event
// loop running and gives up after `timeoutMs`.
class WebPageDocument final : public ScriptedPageDocument {
public:
    static constexpr int kDefaultTimeoutMs = 3000;

    explicit WebPageDocument(QWebEnginePage* page, int timeoutMs = kDefaultTimeoutMs);

    QWebEnginePage* page() const { return page_; }

private:
    // Runs operation `op` of the page script with `args`; nothing when the page is gone, does
    // not answer in time, or the script failed.
    std::optional<QJsonValue> run(const char* op, const QJsonObject& args) override;

    QPointer<QWebEnginePage> page_;
    int timeoutMs_;
};

} // namespace vqx
