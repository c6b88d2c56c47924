// The main window's side of capturing a new logon page: the add button and the list menu's
// add item, the label naming the browser of a running capture, the add-page window, and the
// list row of the set the capture added.

#include "ui/main/Form11.h"

#include "app/AppState.h"
#include "base/WindowSystem.h"
#include "ui/dialogs/FrmAddPage.h"
#include "ui/dialogs/WindowPlacement.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include <utility>

namespace vqx {

void Form11::buildCapture() {
    capture_ = std::make_unique<Capture>(state_, *nav_);
    CaptureHooks hooks;
    hooks.showAddPage = [this] {
        if (FrmAddPage* old = std::exchange(addPage_, nullptr))
            old->close();
        addPage_ = new FrmAddPage(state_, this);
        addPage_->setBrowserName(nav_->chosenBrowserName());
        // With a desktop browser, the box names the window the user brought forward last.
        if (state_.settings.LocalBrowser != 1)
            addPage_->setSelectedBrowser(selection_.SelectedBrowserTitle);
        connect(this, &Form11::selectedBrowserChanged, addPage_.data(),
                [this](const QString& title) {
                    if (addPage_ && state_.settings.LocalBrowser != 1)
                        addPage_->setSelectedBrowser(title);
                });
        // Beside the main window: the user fills the page in its browser view meanwhile; with a
        // desktop browser it follows the window the user picks.
        addPageBeside_ = 0;
        placeBesideAnchor(addPage_, this);
        addPage_->show();
        addPage_->raise();
        addPage_->activateWindow();
    };
    hooks.closeAddPage = [this] {
        // Closed, it deletes itself when the event loop gets to it; it is gone for us now.
        if (FrmAddPage* w = std::exchange(addPage_, nullptr))
            w->close();
    };
    hooks.addPageProblem = [this](const QString& text) {
        if (addPage_)
            addPage_->showProblem(text);
    };
    hooks.selectedFolder = [this] { return captureFolder(); };
    hooks.rowAdded = [this](const QString& dir, const ListRow& row) { captureRowAdded(dir, row); };
    hooks.beep = [] { QApplication::beep(); };
    capture_->setHooks(std::move(hooks));

    connect(Command7, &QPushButton::clicked, this, &Form11::Command7_Click);
    QAction* add = ListView1->menuAction(QStringLiteral("mnu1AddNewListItem"));
    add->setEnabled(true);
    connect(add, &QAction::triggered, this, &Form11::mnu1AddNewListItem_Click);
}

void Form11::addPageFollowPick() {
    const WindowId picked = selection_.SelectedBrowserWnd;
    if (!addPage_ || !addPage_->isVisible() || state_.settings.LocalBrowser == 1 || picked == 0 ||
        picked == BrowserSelection::kFocusedTab || !state_.windows)
        return;
    const std::optional<QRect> frame = state_.windows->frameGeometry(picked);
    // Moved once per pick, and again only when the browser window itself moves or changes
    // size (a browser may still be settling its window when it is picked): the user may move
    // the add-page window elsewhere meanwhile.
    if (!frame || (picked == addPageBeside_ && *frame == addPageBesideFrame_))
        return;
    addPageBeside_ = picked;
    addPageBesideFrame_ = *frame;
    placeBesideFrame(addPage_, *frame, this);
}

FrmAddPage* Form11::addPageWindow() const {
    // A window the user closed is on its way out.
    return addPage_ && addPage_->isVisible() ? addPage_.data() : nullptr;
}

void Form11::Command7_Click() {
    if (!state_.unlocked)
        return;
    Command7->setEnabled(false);
    const bool local = state_.settings.LocalBrowser == 1;
    Label2->setText(local ? QStringLiteral("From Local Browser")
                          : QStringLiteral("From Remote Browser"));
    Label2->show();
    Label2->raise();
    runCapture();
    Label2->hide();
    Command7->setEnabled(true);
}

void Form11::mnu1AddNewListItem_Click() {
    runCapture();
}

void Form11::runCapture() {
    if (!state_.unlocked)
        return;
    // While the capture waits, the desktop browser window the user brings forward is picked
    // (only without "Local"; the box restarts or stops the pick when it changes).
    selection_.clear();
    startBrowserSelection();
    capture_->run();
    stopBrowserSelection();
}

std::optional<CaptureFolder> Form11::captureFolder() const {
    if (!state_.unlocked)
        return std::nullopt; // locked meanwhile: no password to write the set with
    const QString dir = ListView1->folderDir();
    QTreeWidgetItem* node = TreeView1->currentItem();
    // The list must show the folder the tree has selected: the set goes where the user sees it.
    if (dir.isEmpty() || !node || FolderTreeView::keyOf(node) != dir)
        return std::nullopt;
    // The list as the file holds it now: a file changed elsewhere is loaded again first.
    ListView1->reloadIfChangedOnDisk();
    return CaptureFolder{dir, node->text(0), ListView1->rows()};
}

void Form11::captureRowAdded(const QString& folderDir, const ListRow& row) {
    if (ListView1->folderDir() != folderDir)
        return; // another folder is shown: its list is loaded from the file when chosen
    // The list shows the file as it is after the append; the snapshot is taken from it. When
    // it holds more than the list and the new set, another program changed it meanwhile.
    std::vector<QByteArray> expected;
    for (const ListRow& r : ListView1->rows())
        expected.push_back(setKeyOf(r.toRecord()).content);
    const QByteArray addedKey = setKeyOf(row.toRecord()).content;
    expected.push_back(addedKey);
    ListView1->loadFolder(folderDir);
    std::vector<QByteArray> now;
    int added = -1;
    for (const ListRow& r : ListView1->rows()) {
        now.push_back(setKeyOf(r.toRecord()).content);
        if (now.back() == addedKey)
            added = int(now.size()) - 1; // the last copy: appended
    }
    if (now != expected)
        Q_EMIT ListView1->statusText(
            QStringLiteral("This folder's file was changed elsewhere; the list was loaded again."));
    if (added < 0)
        return;
    ListView1->selectRows({added});
    ListView1->scrollTo(ListView1->model()->index(added, 0));
}

} // namespace vqx
