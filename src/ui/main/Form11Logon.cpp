// The main window's side of navigate-and-enter: the list's entry points, the browser choice
// locked while a process runs, and the internal browser handed to the controller.

#include "ui/main/Form11.h"

#include "app/AppState.h"
#include "browser/InternalBrowser.h"
#include "ui/main/MainWindowBrowser.h"
#include "ui/main/StatusBar.h"

#include <QAction>
#include <QCheckBox>
#include <QDesktopServices>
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
    nav_->setDefaultOpener(
        [](const QString& url) { return QDesktopServices::openUrl(QUrl::fromUserInput(url)); });
    connect(nav_, &NavController::browserChoiceLocked, this,
            [this](bool locked) { Check4->setEnabled(!locked); });
    connect(nav_, &NavController::closeMainWindow, this, &Form11::close);
    // A wait for the page ends as soon as the page has loaded.
    connect(browser_.get(), &InternalBrowser::pageLoadFinished, nav_,
            [this] { nav_->pageLoadFinished(); });
    connect(nav_, &NavController::clearStatusPanel2, this,
            [this] { StatusBar1->setPanelText(2, QString()); });

    connect(ListView1, &QTreeWidget::itemClicked, this, &Form11::ListView1_Click);
    connect(ListView1, &QTreeWidget::itemDoubleClicked, this, &Form11::ListView1_DblClick);
    QAction* navTo = ListView1->menuAction(QStringLiteral("mnu1NavTo"));
    navTo->setEnabled(true);
    connect(navTo, &QAction::triggered, this, &Form11::mnu1NavTo_Click);
    QAction* cancel = ListView1->menuAction(QStringLiteral("mnu1CancelAutoNav"));
    cancel->setEnabled(true);
    connect(cancel, &QAction::triggered, this, &Form11::mnu1CancelAutoNav_Click);
}

LocalBrowser* Form11::navBrowser(bool create) {
    if (!localBrowser_ && create && browserFactory_)
        localBrowser_ = browserFactory_();
    if (localBrowser_)
        return localBrowser_;
    // The internal browser: its page is only asked for once the engine exists.
    return create || browser_->created() ? browser_.get() : nullptr;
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
