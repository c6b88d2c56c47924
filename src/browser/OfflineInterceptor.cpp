/*
 * Blocks a request only while the offline switch reads true at that request and its scheme is not
 * one of the local schemes.
 */
#include "browser/OfflineInterceptor.h"

#include <QUrl>

namespace vqx {

bool OfflineInterceptor::usesNetwork(const QUrl& url) {
    // Lower-cased, so "FILE" counts as local; an empty scheme counts as network.
    const QString scheme = url.scheme().toLower();
    return scheme != QLatin1String("file") && scheme != QLatin1String("data") &&
           scheme != QLatin1String("blob") && scheme != QLatin1String("about") &&
           scheme != QLatin1String("qrc");
}

void OfflineInterceptor::interceptRequest(QWebEngineUrlRequestInfo& info) {
    if (offline_ && offline_() && usesNetwork(info.requestUrl()))
        info.block(true);
}

} // namespace vqx
