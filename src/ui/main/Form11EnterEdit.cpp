// The main window's side of the Enter/Edit window: opening it from the main menu and from the
// list menu, and keeping its target folder on the folder the list shows.

#include "ui/dialogs/WindowPlacement.h"
#include "ui/main/Form11.h"

#include "app/AppState.h"
#include "crypto/Ansi.h"
#include "platform/Twips.h"
#include "ui/dialogs/FrmEnterEdit.h"

#include <QAction>
#include <QScreen>

#include <algorithm>

namespace vqx {

void Form11::buildEnterEdit() {
    QAction* load = ListView1->menuAction(QStringLiteral("mnu1LoadTextBoxes"));
    load->setEnabled(true);
    connect(load, &QAction::triggered, this, &Form11::mnu1LoadTextBoxes_Click);
    // The window writes the folder the list shows: another folder chosen in the tree (its list
    // loaded by now) retargets it.
    connect(TreeView1, &FolderTreeView::folderChosen, this, [this](const QString& folderDir) {
        if (enterEdit_)
            enterEdit_->retarget(folderDir);
    });
    connect(ListView1, &LogonListView::currentRowChanged, this, [this] {
        if (enterEdit_)
            enterEdit_->showCurrentItem();
    });
}

FrmEnterEdit* Form11::enterEditWindow() const {
    return enterEdit_;
}

FrmEnterEdit* Form11::openEnterEdit() {
    if (enterEdit_)
        return enterEdit_;
    enterEdit_ = new FrmEnterEdit(state_, ListView1, nav_, this);
    enterEdit_->setGeneratorSettings(&own_); // written to our settings file at the close
    // The list's folder is the tree's selected folder; both name the same directory.
    enterEdit_->setTargetFolder(ListView1->folderDir());
    // Half an inch left of the main window and below its top; a main window at the screen's
    // left edge keeps it on the screen.
    const QRect frame = frameGeometry();
    placeOnAnchorScreen(
        enterEdit_, this,
        QPoint(frame.left() - twipsToPx(720, this), frame.top() + twipsToPx(720, this)));
    enterEdit_->show();
    return enterEdit_;
}

void Form11::mnu2EnterItems_Click() {
    if (!state_.unlocked)
        return;
    if (enterEdit_) {
        enterEdit_->raise();
        enterEdit_->activateWindow();
        return;
    }
    openEnterEdit();
    if (auto* url = enterEdit_->findChild<QWidget*>(QStringLiteral("Text4")))
        url->setFocus();
}

void Form11::mnu1LoadTextBoxes_Click() {
    if (!state_.unlocked)
        return;
    const int r = ListView1->currentRow();
    std::optional<QString> password = ListView1->currentPassword(); // no row or a malformed key
    if (!password)
        return;
    const ListRow row = ListView1->rows()[size_t(r)];
    FrmEnterEdit* window = openEnterEdit();
    window->setTargetFolder(ListView1->folderDir());
    window->loadRow(row, *password); // wipes the password
    window->raise();
    window->activateWindow();
}

} // namespace vqx
