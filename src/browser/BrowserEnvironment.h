#pragma once

#include "browser/BrowserOptions.h"

#include <QList>
#include <QObject>
#include <QPointer>

class QWebEnginePage;
class QWebEngineProfile;

namespace vqx {

class PopWindow;

// What the internal browser and all its pop-up windows share: the options, the web profile
// (kept in memory only, with the offline interceptor) and the open pop-up windows. The profile is
// made on first use, so constructing this touches nothing of the web engine.
class BrowserEnvironment final : public QObject {
    Q_OBJECT
public:
    explicit BrowserEnvironment(BrowserOptions options, QObject* parent = nullptr);
    // Pop-up windows go first: a page must not outlive its profile.
    ~BrowserEnvironment() override;

    const BrowserOptions& options() const { return options_; }
    QWebEngineProfile* profile();

    // A new pop-up window, shown and raised; returns its page for the new window's content.
    QWebEnginePage* openPopup();
    // Starts closing every open pop-up window (each through its own closing step).
    void closePopups();
    QList<PopWindow*> popups() const;

Q_SIGNALS:
    void popupOpened(vqx::PopWindow* window);

private:
    BrowserOptions options_;
    QWebEngineProfile* profile_ = nullptr; // child of this
    QList<QPointer<PopWindow>> popups_;
};

} // namespace vqx
