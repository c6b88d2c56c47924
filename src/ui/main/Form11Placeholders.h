/*
 * Two QTreeWidget subclasses take the object names ListView1 and TreeView1 and offer the calls the
 * main window makes on its list and its tree. They keep what they are given and hand it back. The
 * list stores the folder, the mode and the column widths without loading rows. The tree answers
 * every folder question with the data root.
 */
#pragma once

// Stand-ins for the list and the tree until their widgets exist; same names and calls.

#include "app/AppState.h"

#include <QHeaderView>
#include <QMenu>
#include <QTreeWidget>

#include <array>

namespace vqx {

class PlaceholderListView : public QTreeWidget {
    Q_OBJECT
public:
    PlaceholderListView(AppState&, QWidget* parent) : QTreeWidget(parent), menu_(new QMenu(this)) {
        setObjectName(QStringLiteral("ListView1"));
        setRootIsDecorated(false);
        setHeaderLabels({QStringLiteral("Page Title"), QStringLiteral("Username"),
                         QStringLiteral("Password"), QStringLiteral("URL Address"),
                         QStringLiteral("user box"), QStringLiteral("user id"),
                         QStringLiteral("pass box"), QStringLiteral("pass id")});
    }
    void loadFolder(const QString& dir) { dir_ = dir; }
    QString folderDir() const { return dir_; }
    // Mode 0 shows the header, the detailed mode that Form_Resize tests for. The signal is emitted
    // on every call, even when the mode does not change.
    void setListMode(qint16 mode) {
        mode_ = mode;
        header()->setVisible(mode == 0);
        Q_EMIT listModeChanged(mode);
    }
    qint16 listMode() const { return mode_; }
    // Any nonzero mode becomes 0, and 0 becomes 1.
    void toggleListMode() { setListMode(mode_ != 0 ? 0 : 1); }
    QMenu* listMenu() const { return menu_; }
    // The widths are only stored and returned by columnWidthsTwips; no column is resized.
    void applyColumnWidthsTwips(const std::array<float, 4>& w) { widths_ = w; }
    std::array<float, 4> columnWidthsTwips() const { return widths_; }

Q_SIGNALS:
    void statusText(const QString& text);
    void listModeChanged(qint16 mode);

private:
    QMenu* menu_;
    QString dir_;
    qint16 mode_ = 0;
    std::array<float, 4> widths_{};
};

class PlaceholderTreeView : public QTreeWidget {
    Q_OBJECT
public:
    PlaceholderTreeView(AppState& state, QWidget* parent)
        : QTreeWidget(parent), state_(state), menu_(new QMenu(this)) {
        setObjectName(QStringLiteral("TreeView1"));
        setHeaderHidden(true);
    }
    // Leaves a single top-level item, then reports the data root as the chosen folder.
    void rebuild() {
        clear();
        addTopLevelItem(new QTreeWidgetItem({QStringLiteral("Vellumark QX")}));
        Q_EMIT folderChosen(state_.paths.dataRoot);
    }
    // Always the data root, whatever item is selected.
    QString selectedFolder() const { return state_.paths.dataRoot; }
    QMenu* folderMenu() const { return menu_; }

Q_SIGNALS:
    void folderChosen(const QString& dir);

private:
    AppState& state_;
    QMenu* menu_;
};

} // namespace vqx
