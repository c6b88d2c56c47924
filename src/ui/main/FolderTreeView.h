#pragma once

#include <QTreeWidget>

class QMenu;
class QAction;

namespace vqx {

struct AppState;

// The folder tree (TreeView1): the data root and the directories below it. A node's key (its
// directory's full path) is kept in Qt::UserRole. The tree is filled one level ahead of what
// the user has opened, so a node shows whether it has sub-folders.
class FolderTreeView : public QTreeWidget {
    Q_OBJECT
public:
    static inline const QString kRootText = QStringLiteral("Vellumark QX");

    explicit FolderTreeView(AppState& state, QWidget* parent = nullptr);

    // Rebuilds the tree from the data root, selects the root and emits folderChosen for it.
    // With `keep`, the folder of that key is opened and selected instead when it is still
    // there (folderChosen is emitted once, for the folder selected).
    void rebuild(const QString& keep = QString());
    // Removes the node of this key and selects its parent (emitting folderChosen for it), so
    // the list never shows a folder that is no longer in the tree.
    void removeNode(const QString& key);
    // Key of the selected node ("" when the tree is empty).
    QString selectedFolder() const;
    static QString keyOf(const QTreeWidgetItem* node);
    // The node with this key, or null.
    QTreeWidgetItem* nodeFor(const QString& key) const;

    // The folder menu; items are found by name (mnu4NewFolder, mnu4PasteInDir, ...).
    QMenu* folderMenu() const { return menu_; }
    QAction* menuAction(const QString& objectName) const;

    void mnu4NewFolder_Click();
    void mnu4DelFolder_Click();
    // Renames the folder with this key to `name` beside it and rebuilds the tree (what
    // finishing a label edit does once the editor has closed).
    void renameFolderAt(const QString& key, const QString& name);

Q_SIGNALS:
    // A folder was chosen (node click, mouse release, rebuild): load its list.
    void folderChosen(const QString& folderDir);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;

private:
    void buildMenu();
    QTreeWidgetItem* addNode(QTreeWidgetItem* parent, const QString& path, const QString& name);
    void TreeView1_Expand(QTreeWidgetItem* node);
    void TreeView1_AfterLabelEdit(QTreeWidgetItem* node, int column);
    void showRenameFailure(const QString& reason);
    bool isRootKey(const QString& key) const;

    AppState& state_;
    QMenu* menu_ = nullptr;
    bool filling_ = false;     // nodes are being set by the program, not edited by the user
    bool clickLoaded_ = false; // this release's click already chose the folder
};

} // namespace vqx
