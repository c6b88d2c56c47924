#pragma once

#include <QWebEngineUrlRequestInterceptor>

#include <functional>

namespace vqx {

// Refuses every network request while the program is offline. Local pages (the blank page,
// the stop page, files) still load.
class OfflineInterceptor final : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
public:
    OfflineInterceptor(std::function<bool()> offline, QObject* parent)
        : QWebEngineUrlRequestInterceptor(parent), offline_(std::move(offline)) {}

    void interceptRequest(QWebEngineUrlRequestInfo& info) override;

    static bool usesNetwork(const QUrl& url);

private:
    std::function<bool()> offline_;
};

} // namespace vqx
