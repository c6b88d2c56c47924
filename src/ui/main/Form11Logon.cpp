// The main window's side of navigate-and-enter: the list's entry points, the browser choice
// locked while a process runs, and the internal browser handed to the controller.

#include "ui/main/Form11.h"

#include "app/AppState.h"
#include "base/WindowSystem.h"
#include "browser/EmbeddedBrowser.h"
#include "logon/BidiBrowser.h"
#include "logon/RemoteBrowser.h"
#include "ui/main/MainWindowBrowser.h"
#include "ui/main/StatusBar.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QTimer>
#include <QUrl>

namespace vqx {

void Form11::buildLogon() {
    nav_ = new NavController(state_, this);
    browserView_ = std::make_unique<MainWindowBrowser>(MainWindowBrowser::Hooks{
        [this](bool create) { return navBrowser(create); }, [this] { return ListShown == 0; },
        [this](bool shown) {
            showListView(!shown);
            Form_Resize();
        }});
    nav_->setLocalBrowser(browserView_.get());
    // The desktop browser: started by the program, with a profile of its own.
    RemoteBrowser::Options remote;
    remote.profileDir = joinPath(state_.paths.appDataDir, QStringLiteral("Browser"));
    remote_ = new RemoteBrowser(std::move(remote), this);
    nav_->setRemoteBrowser(remote_);
    // Firefox, when the choice names one: a profile of its own beside the Chromium one.
    BidiBrowser::Options firefox;
    firefox.profileDir = joinPath(state_.paths.appDataDir, QStringLiteral("Firefox"));
    firefox_ = new BidiBrowser(std::move(firefox), this);
    nav_->setFirefoxBrowser(firefox_);
    nav_->setSelection(&selection_);
    Timer4 = new QTimer(this);
    Timer4->setObjectName(QStringLiteral("Timer4"));
    Timer4->setInterval(BrowserSelection::kTimer4Ms);
    connect(Timer4, &QTimer::timeout, this, &Form11::Timer4_Timer);
    nav_->setDefaultOpener(
        [](const QString& url) { return QDesktopServices::openUrl(QUrl::fromUserInput(url)); });
    connect(nav_, &NavController::browserChoiceLocked, this,
            [this](bool locked) { Check4->setEnabled(!locked); });
    connect(nav_, &NavController::closeMainWindow, this, &Form11::close);
    connect(nav_, &NavController::clearStatusPanel2, this,
            [this] { StatusBar1->setPanelText(2, QString()); });

    connect(ListView1, &QAbstractItemView::clicked, this, &Form11::ListView1_Click);
    connect(ListView1, &QAbstractItemView::doubleClicked, this, &Form11::ListView1_DblClick);
    QAction* navTo = ListView1->menuAction(QStringLiteral("mnu1NavTo"));
    navTo->setEnabled(true);
    connect(navTo, &QAction::triggered, this, &Form11::mnu1NavTo_Click);
    QAction* cancel = ListView1->menuAction(QStringLiteral("mnu1CancelAutoNav"));
    cancel->setEnabled(true);
    connect(cancel, &QAction::triggered, this, &Form11::mnu1CancelAutoNav_Click);
}

void Form11::startBrowserSelection() {
    selectionWanted_ = true;
    if (state_.settings.LocalBrowser == 0)
        Timer4->start();
}

void Form11::stopBrowserSelection() {
    selectionWanted_ = false;
    Timer4->stop();
}

void Form11::Timer4_Timer() {
    // Asking the browser runs the event loop; a tick that comes meanwhile is skipped.
    if (inTimer4_)
        return;
    inTimer4_ = true;
    BrowserSelection::Desktop desktop;
    desktop.windows = state_.windows;
    desktop.mainWindow = WindowId(winId());
    desktop.ownProcess = QCoreApplication::applicationPid();
    desktop.focusedTab = [this]() -> std::optional<BrowserSelection::Desktop::Tab> {
        DrivenBrowser* driven = nav_->drivenBrowser();
        ShellBrowserWindow* page = driven && driven->running() ? driven->focusedTab() : nullptr;
        const std::optional<QString> title = page ? page->locationName() : std::nullopt;
        if (!title)
            return std::nullopt;
        return BrowserSelection::Desktop::Tab{*title, page->tabId()};
    };
    const std::optional<QString> box = selection_.Timer4_Timer(desktop, nav_->remoteTitleToken());
    inTimer4_ = false;
    if (box)
        Q_EMIT selectedBrowserChanged(*box);
    addPageFollowPick();
}

LocalBrowser* Form11::navBrowser(bool create) {
    if (!localBrowser_ && create && browserFactory_)
        localBrowser_ = browserFactory_();
    if (localBrowser_)
        return localBrowser_;
    // The internal browser: its page is only asked for once the engine exists.
    if (create)
        return internalBrowser();
    return browser_ && browser_->created() ? browser_.get() : nullptr;
}

void Form11::ListView1_Click() {
    if (state_.settings.SingleClick != 1)
        return;
    if (ListView1->takeSkipNextClick())
        return; // the click of a right-button release
    startNavigation(NavEntry::Click);
}

void Form11::ListView1_DblClick() {
    if (state_.settings.SingleClick == 1)
        return; // the first click has navigated already
    startNavigation(NavEntry::DoubleClick);
}

void Form11::mnu1NavTo_Click() {
    startNavigation(NavEntry::Menu);
}

void Form11::mnu1CancelAutoNav_Click() {
    nav_->mnu1CancelAutoNav();
}

void Form11::startNavigation(NavEntry entry) {
    // A copy: the list may be reloaded while the process waits.
    const std::vector<ListRow>& rows = ListView1->rows();
    const int r = ListView1->currentRow();
    std::optional<ListRow> row;
    if (r >= 0 && r < int(rows.size()))
        row = rows[size_t(r)];
    nav_->startFromRow(row, entry);
}

} // namespace vqx
