#include "logon/Origin.h"

#include <QUrl>

namespace vqx {

QString originOf(const QString& url) {
    const QUrl u(url.trimmed());
    if (!u.isValid())
        return {};
    const QString scheme = u.scheme().toLower();
    if (scheme == QLatin1String("file")) {
        // Every local file is a page of its own: bound to its exact path.
        const QString path = u.path(QUrl::FullyEncoded);
        return u.host().isEmpty() && path.startsWith(QLatin1Char('/'))
                   ? QStringLiteral("file://") + path
                   : QString();
    }
    int defaultPort = -1;
    if (scheme == QLatin1String("http"))
        defaultPort = 80;
    else if (scheme == QLatin1String("https"))
        defaultPort = 443;
    else
        return {};
    QString host = u.host(QUrl::FullyEncoded).toLower();
    if (host.isEmpty())
        return {};
    if (host.contains(QLatin1Char(':')))
        host = QLatin1Char('[') + host + QLatin1Char(']'); // an IPv6 literal, as browsers show it
    const int port = u.port(defaultPort);
    QString origin = scheme + QStringLiteral("://") + host;
    if (port != defaultPort)
        origin += QLatin1Char(':') + QString::number(port);
    return origin;
}

} // namespace vqx
