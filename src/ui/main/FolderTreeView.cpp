#include "ui/main/FolderTreeView.h"
#include "ui/main/KeyboardMenu.h"

#include "app/AppState.h"
#include "fs/FolderTree.h"
#include "fs/Paths.h"
#include "store/FolderOps.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QStyle>

#include <algorithm>

namespace vqx {

namespace {

constexpr qint16 kDeleteFolderFlag = 19;

} // namespace

FolderTreeView::FolderTreeView(AppState& state, QWidget* parent)
    : QTreeWidget(parent), state_(state) {
    setObjectName(QStringLiteral("TreeView1"));
    setColumnCount(1);
    setHeaderHidden(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    setSortingEnabled(false); // siblings keep the listing order (by name)

    connect(this, &QTreeWidget::itemExpanded, this, &FolderTreeView::TreeView1_Expand);
    connect(this, &QTreeWidget::itemChanged, this, &FolderTreeView::TreeView1_AfterLabelEdit);
    connect(this, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* node, int) {
        if (!std::exchange(clickLoaded_, true))
            Q_EMIT folderChosen(keyOf(node));
    });
    // The list follows the current node however it changed (keys, clicks), so it always shows
    // the folder its commands write to.
    connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* node) {
        if (filling_ || !node)
            return;
        clickLoaded_ = true;
        Q_EMIT folderChosen(keyOf(node));
    });
    buildMenu();
}

void FolderTreeView::buildMenu() {
    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("FolderMenu"));
    const auto add = [this](const char* name, const char* caption, bool enabled) {
        QAction* a = menu_->addAction(QString::fromUtf8(caption));
        a->setObjectName(QString::fromLatin1(name));
        a->setEnabled(enabled);
        return a;
    };
    connect(add("mnu4NewFolder", "&New Folder", true), &QAction::triggered, this,
            &FolderTreeView::mnu4NewFolder_Click);
    menu_->addSeparator();
    connect(add("mnu4DelFolder", "&Delete Folder", true), &QAction::triggered, this,
            &FolderTreeView::mnu4DelFolder_Click);
    menu_->addSeparator();
    // Folder copy, move and paste are carried out elsewhere; their owners enable them.
    add("mnu4PasteInDir", "&Paste (dir-subdirs-files or list-set(s))", false);
    menu_->addSeparator();
    add("mnu4DirCopyMove", "&Move Dir  (in Vellumark) (dir-subdirs-files) (copy && delete source)",
        false);
    add("mnu4DirCopyCopy", "&Copy Dir  (in Vellumark) (dir-subdirs-files)", false);
}

QAction* FolderTreeView::menuAction(const QString& objectName) const {
    return menu_->findChild<QAction*>(objectName, Qt::FindDirectChildrenOnly);
}

QString FolderTreeView::keyOf(const QTreeWidgetItem* node) {
    return node ? node->data(0, Qt::UserRole).toString() : QString();
}

QString FolderTreeView::selectedFolder() const {
    return keyOf(currentItem());
}

QTreeWidgetItem* FolderTreeView::nodeFor(const QString& key) const {
    for (QTreeWidgetItemIterator it(const_cast<FolderTreeView*>(this)); *it; ++it)
        if (keyOf(*it) == key)
            return *it;
    return nullptr;
}

QTreeWidgetItem* FolderTreeView::addNode(QTreeWidgetItem* parent, const QString& path,
                                         const QString& name) {
    const bool wasFilling = std::exchange(filling_, true);
    auto* node = new QTreeWidgetItem;
    node->setText(0, name);
    node->setData(0, Qt::UserRole, path);
    node->setIcon(0, style()->standardIcon(QStyle::SP_DirIcon));
    node->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable);
    if (parent)
        parent->addChild(node);
    else
        addTopLevelItem(node);
    filling_ = wasFilling;
    return node;
}

// ---- building and lazy filling ----------------------------------------------------------

void FolderTreeView::rebuild(const QString& keep) {
    const QString root = state_.paths.dataRoot;
    // The branches the user has open stay open (those still there), parents first.
    QStringList open;
    for (QTreeWidgetItemIterator it(this); *it; ++it)
        if ((*it)->isExpanded())
            open << keyOf(*it);
    std::sort(open.begin(), open.end(),
              [](const QString& a, const QString& b) { return a.size() < b.size(); });
    filling_ = true;
    clear();
    QTreeWidgetItem* rootNode = addNode(nullptr, root, kRootText);
    for (const QString& dir : subDirectories(root))
        addNode(rootNode, dir, QFileInfo(dir).fileName());
    filling_ = false;
    expandItem(rootNode); // runs the expand step: the root's children get their children
    QTreeWidgetItem* chosen = rootNode;
    if (!keep.isEmpty() && keep.startsWith(root + QLatin1Char('/'))) {
        // Down the path one level at a time; each node opened adds the level below.
        const QStringList parts = keep.mid(root.size() + 1).split(QLatin1Char('/'));
        QString path = root;
        for (const QString& part : parts) {
            path = joinPath(path, part);
            QTreeWidgetItem* next = nullptr;
            for (int i = 0; i < chosen->childCount() && !next; ++i)
                if (keyOf(chosen->child(i)) == path)
                    next = chosen->child(i);
            if (!next)
                break;
            expandItem(chosen);
            chosen = next;
        }
    }
    for (const QString& key : open)
        if (QTreeWidgetItem* node = nodeFor(key))
            expandItem(node);
    filling_ = true;
    setCurrentItem(chosen);
    filling_ = false;
    scrollToItem(chosen);
    Q_EMIT folderChosen(keyOf(chosen));
}

void FolderTreeView::removeNode(const QString& key) {
    QTreeWidgetItem* node = nodeFor(key);
    if (!node || !node->parent())
        return;
    QTreeWidgetItem* parent = node->parent();
    filling_ = true;
    delete node;
    setCurrentItem(parent);
    filling_ = false;
    Q_EMIT folderChosen(keyOf(parent));
}

void FolderTreeView::TreeView1_Expand(QTreeWidgetItem* node) {
    if (subDirectories(keyOf(node)).isEmpty())
        return;
    for (int i = 0; i < node->childCount(); ++i)
        if (node->child(i)->childCount() > 0)
            return; // the level below is already present
    for (int i = 0; i < node->childCount(); ++i) {
        QTreeWidgetItem* child = node->child(i);
        for (const QString& dir : subDirectories(keyOf(child)))
            addNode(child, dir, QFileInfo(dir).fileName());
    }
}

// ---- mouse ------------------------------------------------------------------------------

void FolderTreeView::mousePressEvent(QMouseEvent* event) {
    clickLoaded_ = false; // a press that changes the current node chooses its folder
    QTreeWidget::mousePressEvent(event);
}

void FolderTreeView::mouseReleaseEvent(QMouseEvent* event) {
    QTreeWidget::mouseReleaseEvent(event); // a node click chooses its folder here
    // Any release loads the selected folder's list; once per release, so a damaged file's
    // message is not shown twice for one click.
    if (!clickLoaded_ && currentItem())
        Q_EMIT folderChosen(selectedFolder());
    clickLoaded_ = false;
    if (event->button() == Qt::RightButton && topLevelItemCount() > 0)
        menu_->popup(event->globalPosition().toPoint());
}

void FolderTreeView::keyPressEvent(QKeyEvent* event) {
    if (isMenuKey(event)) {
        if (topLevelItemCount() > 0)
            popupAtCurrent(this, menu_);
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

void FolderTreeView::contextMenuEvent(QContextMenuEvent* event) {
    // The mouse's menu opens on the button's release.
    if (event->reason() != QContextMenuEvent::Mouse && topLevelItemCount() > 0 &&
        !menu_->isVisible())
        popupAtCurrent(this, menu_);
    event->accept();
}

// ---- rename -----------------------------------------------------------------------------

bool FolderTreeView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    // The root cannot be renamed: its edit never starts.
    if (trigger != QAbstractItemView::NoEditTriggers && index.isValid() &&
        !index.parent().isValid())
        return false;
    return QTreeWidget::edit(index, trigger, event);
}

void FolderTreeView::TreeView1_AfterLabelEdit(QTreeWidgetItem* node, int column) {
    if (filling_ || column != 0)
        return;
    const QString key = keyOf(node);
    const QString name = node->text(0);
    // Cancel the tree's own edit: the node shows its folder's name until the tree is rebuilt.
    filling_ = true;
    node->setText(0, node->parent() ? QFileInfo(key).fileName() : kRootText);
    filling_ = false;
    if (!node->parent())
        return; // the root is refused without a message
    // The editor is still committing: rebuilding (or a modal message) waits until it is done.
    QMetaObject::invokeMethod(
        this, [this, key, name] { renameFolderAt(key, name); }, Qt::QueuedConnection);
}

void FolderTreeView::renameFolderAt(const QString& key, const QString& name) {
    if (isRootKey(key))
        return; // the root is refused without a message
    if (name == QFileInfo(key).fileName())
        return;
    const Result<QString> renamed = renameFolder(state_.paths.dataRoot, key, name);
    if (!renamed) {
        showRenameFailure(renamed.error());
        return;
    }
    rebuild(*renamed); // the renamed folder stays selected
}

bool FolderTreeView::isRootKey(const QString& key) const {
    const QTreeWidgetItem* root = topLevelItem(0);
    return key == state_.paths.dataRoot || (root && key == keyOf(root));
}

void FolderTreeView::showRenameFailure(const QString& reason) {
    // The rule the name broke (or the system's refusal) follows on its own line.
    state_.messages.ShowMsgWind(MsgStyle::Okay,
                                msgLines({QString(), QString(), QStringLiteral("An Error Occurred"),
                                          QStringLiteral("Unable To Rename Directory"), QString(),
                                          QStringLiteral("Note: names must conform to windows "),
                                          QStringLiteral("directory naming rules"), reason}),
                                0);
}

// ---- new and delete ---------------------------------------------------------------------

void FolderTreeView::mnu4NewFolder_Click() {
    QTreeWidgetItem* parent = currentItem();
    if (topLevelItemCount() < 1 || !parent)
        return;
    const Result<QString> made = createNewFolder(state_.paths.dataRoot, keyOf(parent));
    if (!made) {
        state_.messages.ShowMsgWind(
            MsgStyle::Okay,
            msgLines({QString(), QString(), QStringLiteral("An Error Occurred"),
                      QStringLiteral("Unable To Add Directory"), QString(),
                      QStringLiteral("Note: names must conform to windows "),
                      QStringLiteral("directory naming rules")}),
            0);
        return;
    }
    // The new folder is selected with its name ready to edit.
    QTreeWidgetItem* node = addNode(parent, *made, QFileInfo(*made).fileName());
    expandItem(parent);
    filling_ = true;
    setCurrentItem(node);
    filling_ = false;
    Q_EMIT folderChosen(*made);
    editItem(node, 0);
}

void FolderTreeView::mnu4DelFolder_Click() {
    QTreeWidgetItem* node = currentItem();
    if (topLevelItemCount() < 1 || !node)
        return;
    if (!node->parent()) {
        state_.messages.ShowMsgWind(
            MsgStyle::Okay,
            msgLines({QString(), QString(),
                      QStringLiteral("Deleting The Vellumark Root Data Directory,"),
                      QStringLiteral("-Vellumark QX- Is Not Allowed"),
                      QStringLiteral("(kind-of like your hard-drive's  c:\\  root dir)")}),
            0);
        return;
    }
    if (!state_.messages.suppressed(kDeleteFolderFlag)) {
        const qint16 answer = state_.messages.ShowMsgWind(
            MsgStyle::YesNoCheck,
            msgLines({QString(), QString(),
                      QStringLiteral("Do You Want To Delete The Selected Folder:"), node->text(0),
                      QStringLiteral("And Its Sub-Folders And Address Files?")}),
            kDeleteFolderFlag);
        if (answer != kMsgYes)
            return;
    }

    const DeleteResult res = deleteFolderTree(state_.paths.dataRoot, keyOf(node));
    if (res.outcome == DeleteOutcome::ReadError) {
        state_.messages.ShowMsgWind(
            MsgStyle::Okay,
            msgLines({QString(), QString(), QString(),
                      QStringLiteral("An Error Occurred Reading The Directory"),
                      QStringLiteral("And The Delete Was Cancelled")}),
            0);
        return;
    }
    if (res.outcome == DeleteOutcome::DeleteError) {
        state_.messages.ShowMsgWind(
            MsgStyle::Okay,
            msgLines({QString(), QString(), QStringLiteral("An Error Occurred"),
                      QStringLiteral("Deleting The Directory")}),
            0);
        return;
    }
    // The parent takes the selection and its list is shown, so the list never mirrors a
    // folder that is gone.
    removeNode(keyOf(node));
}

} // namespace vqx
