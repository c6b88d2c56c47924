#include "logon/Origin.h"

#include <QUrl>

namespace vqx {

QString originOf(const QString& url) {
    const QUrl u(url.trimmed());
    if (!u.isValid())
        return {};
    const QString scheme = u.scheme().toLower();
    if (scheme == QLatin1String("file"))
        return QStringLiteral("file://");
    int defaultPort = -1;
    if (scheme == QLatin1String("http"))
        defaultPort = 80;
    else if (scheme == QLatin1String("https"))
        defaultPort = 443;
    else
        return {};
    const QString host = u.host(QUrl::FullyEncoded).toLower();
    if (host.isEmpty())
        return {};
    const int port = u.port(defaultPort);
    QString origin = scheme + QStringLiteral("://") + host;
    if (port != defaultPort)
        origin += QLatin1Char(':') + QString::number(port);
    return origin;
}

} // namespace vqx
