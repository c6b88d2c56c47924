#pragma once

#include <QString>
#include <QUrl>

namespace vqx {

// What the address box names the blank page with, and accepts for it.
inline const QString kBlankPageName = QStringLiteral("vellumark:blank");

// The address box's text for the page at `url`: the blank page by its name, a local file as a
// plain path, anything else as the address itself.
QString addressBoxText(const QUrl& url, const QString& blankPagePath);
// The address the box's text stands for; empty (nothing is loaded) for a javascript: address.
QUrl addressFromBox(const QString& text, const QString& blankPagePath);

} // namespace vqx
