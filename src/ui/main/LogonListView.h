#pragma once

#include "store/ListRows.h"
#include "store/Store.h"

#include <QPersistentModelIndex>
#include <QTreeView>

#include <array>
#include <memory>
#include <optional>
#include <vector>

class QMenu;
class QAction;
class QTimer;
class QFileSystemWatcher;

namespace vqx {

struct AppState;
class SecretClipboard;
class LogonListModel;

// The list of logon sets of the folder chosen in the tree (ListView1). Row i is record i of
// the folder's links file "VelURL.dab"; the password lives only, encrypted, in the row key.
// The rows are held once, by the view's model; the view lays out and draws only the rows in
// sight.
class LogonListView : public QTreeView {
    Q_OBJECT
public:
    using QTreeView::edit;

    enum Column { kTitle = 0, kUsername, kPassword, kUrl, kUserBox, kUserId, kPassBox, kPassId };
    static constexpr int kColumns = 8;
    static constexpr int kMaxTitle = 180; // an edited title keeps this many characters

    LogonListView(AppState& state, SecretClipboard& clipboard, QWidget* parent = nullptr);

    // Replaces the rows by the sets of the folder's links file; errors go to the message window.
    // The folder's file (and its directory, as sync tools replace files by renaming) is
    // watched: when it changes on disk the list loads it again by itself, keeping the
    // selected sets selected. A conflict copy a sync tool left beside the file is offered
    // for merging (a question, once per copy and run).
    void loadFolder(const QString& folderDir);
    // Every write of a folder's file by the window goes through the store: it knows each
    // file as the list read it and merges a file changed elsewhere before writing.
    Store& store();
    // Shows what a write through the store left in the file; a merge is told in panel 2.
    void showWritten(const Store::Written& written);
    // The folder's file changed on disk since the list read it: load it again, keeping the
    // selected sets selected, and say so in panel 2. False when it had not changed (or the
    // list cannot be reloaded now: locked, a title being edited, a message open).
    bool reloadIfChangedOnDisk();
    // While held, file events do not reload the list (the window's own whole-store work is
    // replacing the files; it loads the folder again at its end).
    void holdReloads(bool hold) { reloadsHeld_ = hold; }
    // Asks whether to merge each conflict copy beside the shown folder's file not asked
    // about yet; merges the ones the user accepts.
    void offerConflictCopies();
    QString folderDir() const { return folderDir_; }
    const std::vector<ListRow>& rows() const;
    // The current (focused) row, or -1.
    int currentRow() const;

    // True when the last load met damaged records, a trailing part or a read error: a command
    // that rewrites the whole file would lose what could not be read, so it must refuse (or get
    // the user's consent). Rewriting one record in place stays allowed.
    bool damagedLoad() const { return damagedLoad_; }
    QStringList loadFaults() const { return loadFaults_; }

    // 0 detailed (report view with headers), 1 simple (titles only). Kept in the settings.
    void setListMode(qint16 mode);
    qint16 listMode() const { return listMode_; }
    void toggleListMode(); // "View - &Detailed List"

    // Masks or shows the usernames after the hide-usernames setting changed, and shows the
    // "View &Hidden Username (below)" item only while they are hidden.
    void applyHideUsernames();

    // The list menu; items are found by name (mnu1NavTo, mnu1DelURLFromList, ...).
    QMenu* listMenu() const { return menu_; }
    QAction* menuAction(const QString& objectName) const;

    // Widths of columns 0..3 in twips (the settings keep these four).
    void applyColumnWidthsTwips(const std::array<float, 4>& widths);
    std::array<float, 4> columnWidthsTwips() const;

    // Copy a value of the current row to the clipboard (header click).
    void ListView1_ColumnClick(int column);
    // The list menu's four copy items: they empty the clipboard first, so a password that
    // cannot be had (malformed row key) leaves it empty.
    void copyUsername() { mnu1CopyToClip(kUsername); }
    void copyPassword() { mnu1CopyToClip(kPassword); }
    // The current row's clear password: nothing for no row or a malformed key (the
    // caller wipes it).
    std::optional<QString> currentPassword();
    void copyTitle() { mnu1CopyToClip(kTitle); }
    void copyUrl() { mnu1CopyToClip(kUrl); }
    // "Rename Title": the current row's title in the in-place editor.
    void renameTitle();
    // True while a click on the selected row waits to see whether a second click follows
    // before the title editor opens.
    bool titleEditPending() const;

    // Shows these rows in place of the loaded ones; nothing is written.
    void replaceRows(std::vector<ListRow> rows);
    // Shows the rows the folder's file now holds exactly (it was just written from them): the
    // faults of the last load are gone with it. `current` (from 0) becomes the current and only
    // selected row.
    void showWrittenRows(std::vector<ListRow> rows, int current);
    // Positions (from 0) of the selected rows, in list order.
    std::vector<int> selectedRows() const;
    // Selects exactly these rows (positions outside the list are left out); the first becomes
    // the current row.
    void selectRows(const std::vector<int>& rows);

    // Show the current row's username or password in status panel 2 (statusText).
    void ViewHiddenUsername();
    void ViewPassword();

    // Set by a right-button release while single-click navigation is on; the next click on
    // the list must not navigate. Reading it clears it.
    bool takeSkipNextClick();

Q_SIGNALS:
    // A text for status panel 2; `secret` for a revealed password, which must not stay there.
    void statusText(const QString& text, bool secret = false);
    void listModeChanged(qint16 mode);
    // The current row changed (-1: none).
    void currentRowChanged(int row);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    void buildMenu();
    void showRows(std::vector<ListRow> rows);
    void mnu1CopyToClip(int column);
    void ListView1_AfterLabelEdit(int row, const QString& edited);
    void reportLoadFaults(const QStringList& faults);
    void watchFolder();

    AppState& state_;
    SecretClipboard& clipboard_;
    LogonListModel* model_ = nullptr;
    QMenu* menu_ = nullptr;
    QString folderDir_;
    QStringList loadFaults_;
    bool damagedLoad_ = false;
    qint16 listMode_ = 0;
    bool skipNextClick_ = false;
    // A click on the selected row opens the title editor only once the double-click time has
    // passed without a second press; a double-click signs in and never edits.
    QTimer* titleEditDelay_ = nullptr;
    QPersistentModelIndex titleEditAt_;
    bool afterDoubleClick_ = false;
    std::array<int, kColumns> detailWidthsPx_{};
    QFileSystemWatcher* watcher_ = nullptr;
    QTimer* reloadDelay_ = nullptr; // a burst of file events gives one look at the file
    QStringList conflictsAsked_;    // conflict copies already offered this run
    bool reloadsHeld_ = false;
};

} // namespace vqx
