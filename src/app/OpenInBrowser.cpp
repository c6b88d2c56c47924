/*
 * Checks an address before anything starts it, then chooses between a configured browser program
 * and the desktop opener. planOpenInBrowser does the checking and choosing; OpenInBrowser carries
 * out the result.
 */
#include "app/OpenInBrowser.h"

#include "base/Module1.h"

#include <QProcess>

#ifndef VQX_UPDATES_URL
#error "VQX_UPDATES_URL is set by the build (CMake cache variable VQX_UPDATES_URL)"
#endif

namespace vqx {

std::optional<BrowserStart> planOpenInBrowser(const QString& address, const QString& browserPath) {
    // The address is trimmed first; StrictMode makes malformed input invalid instead of repairing
    // it.
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || !(scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
                            scheme == QLatin1String("file")))
        return std::nullopt;
    // Example: "http:foo" parses with no host and is refused, while "file:/x" needs no host.
    if (scheme != QLatin1String("file") && url.host().isEmpty())
        return std::nullopt;
    BrowserStart start{url, QString()};
    // If FileMissing reports the browser path as missing, the desktop opener is used instead.
    if (!browserPath.isEmpty() && FileMissing(browserPath) == 0)
        start.program = browserPath;
    return start;
}

bool OpenInBrowser(const QString& address, const QString& browserPath,
                   const std::function<bool(const QUrl&)>& opener) {
    const std::optional<BrowserStart> start = planOpenInBrowser(address, browserPath);
    if (!start)
        return false;
    if (!start->program.isEmpty())
        return QProcess::startDetached(start->program, {start->url.toString(QUrl::FullyEncoded)});
    // A missing opener counts as a failure.
    return opener && opener(start->url);
}

QUrl helpPageUrl(const QString& helpPath) {
    return QUrl::fromLocalFile(helpPath);
}

QString updatesPageAddress() {
    return QStringLiteral(VQX_UPDATES_URL);
}

} // namespace vqx
