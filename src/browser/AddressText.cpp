#include "browser/AddressText.h"

#include "base/Module1.h"

namespace vqx {

QString addressBoxText(const QUrl& url, const QString& blankPagePath) {
    const QString s = url.toString();
    if (s.toUpper() == QLatin1String("HTTP:///") || url.isEmpty())
        return QString();
    if (url.isLocalFile()) {
        const QString path = url.toLocalFile();
        if (!blankPagePath.isEmpty() && FixURL(path).toLower() == FixURL(blankPagePath).toLower())
            return kBlankPageName;
        return path; // "%20" and the like decoded, "/" kept: a path of this system
    }
    return s;
}

QUrl addressFromBox(const QString& text, const QString& blankPagePath) {
    const QString t = text.trimmed();
    if (t.compare(kBlankPageName, Qt::CaseInsensitive) == 0)
        return QUrl::fromLocalFile(blankPagePath);
    const QUrl url = QUrl::fromUserInput(t);
    // A script address would run in whatever page is shown, with that page's cookies.
    if (url.scheme().compare(QLatin1String("javascript"), Qt::CaseInsensitive) == 0)
        return {};
    return url;
}

} // namespace vqx
