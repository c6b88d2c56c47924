#pragma once

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace vqx {

// How an address is opened: the custom browser program started with the address as its one
// argument (no shell ever sees it), or the desktop's own opener.
struct BrowserStart {
    QUrl url;
    QString program; // empty: the desktop's opener
};

// Only http, https and file addresses are handed on; anything else (a "javascript:" or a
// program's own scheme) gives nothing. The custom browser counts when it names an existing
// file.
std::optional<BrowserStart> planOpenInBrowser(const QString& address, const QString& browserPath);

// The open-in-browser routine used by Help and the updates page. `opener` opens a URL with the
// desktop's default handler. False when the address is refused or nothing could be started.
bool OpenInBrowser(const QString& address, const QString& browserPath,
                   const std::function<bool(const QUrl&)>& opener);

// The help page installed beside the program, as a file URL; the path keeps its letter case.
QUrl helpPageUrl(const QString& helpPath);

// The project's release page (set once, in the build).
QString updatesPageAddress();

} // namespace vqx
