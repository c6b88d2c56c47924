/*
 * Shows one folder's sets as a flat list in a tree view and carries out the list's own commands:
 * copying a field to a clipboard that clears itself, showing a hidden username or a password in
 * the status text, and renaming titles in place. Rows live in a LogonListModel; loadFolder reads
 * them through the store in state_, and showWritten puts in the lists the store returns after
 * writing. A file watcher and a short single-shot timer reload the folder when its file changes
 * elsewhere, keep the selection by set content, and offer to merge conflict copies. A click on the
 * selected row opens the title editor only after the double-click time, and an edited title goes
 * to the store before the row changes.
 */
#include "ui/main/LogonListView.h"

#include "app/AppState.h"
#include "crypto/Ansi.h"
#include "platform/SecretClipboard.h"
#include "platform/Twips.h"
#include "store/FolderList.h"
#include "ui/main/KeyboardMenu.h"
#include "ui/main/LogonListModel.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>

#include <algorithm>

namespace vqx {

namespace {

// Design widths in twips.
constexpr std::array<int, LogonListView::kColumns> kDesignWidths = {6000, 2000, 2000, 6600,
                                                                    900,  900,  900,  900};
// Damaged records listed by name in the load message; the rest are counted.
constexpr int kFaultsListed = 8;
// File events come in bursts (a sync tool writes, renames, sets times): one look after them.
constexpr int kReloadDelayMs = 250;

// Turns row positions into the content keys of their sets and skips positions outside rows. A
// currentRow of -1 therefore gives an empty result, which callers use as "no current row".
std::vector<QByteArray> contentKeys(const std::vector<ListRow>& rows,
                                    const std::vector<int>& which) {
    std::vector<QByteArray> out;
    for (const int r : which)
        if (r >= 0 && r < int(rows.size()))
            out.push_back(setKeyOf(rows[size_t(r)].toRecord()).content);
    return out;
}

} // namespace

Store& LogonListView::store() {
    return state_.store;
}

LogonListView::LogonListView(AppState& state, SecretClipboard& clipboard, QWidget* parent)
    : QTreeView(parent), state_(state), clipboard_(clipboard), model_(new LogonListModel(this)) {
    // The view's column constants (kTitle, kUrl and the others) must index the same columns as the
    // model.
    static_assert(LogonListModel::kColumns == kColumns);
    setObjectName(QStringLiteral("ListView1"));
    setModel(model_);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSortingEnabled(false); // a header click copies, it never sorts
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // A click on a row that is already selected reaches edit() with SelectedClicked, which holds
    // the editor back until the double-click time has passed.
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    header()->setStretchLastSection(false);
    header()->setSectionsClickable(true);
    header()->setSectionsMovable(false);
    // The design widths are converted from twips for this widget.
    for (int c = 0; c < kColumns; ++c)
        setColumnWidth(c, twipsToPx(kDesignWidths[c], this));

    titleEditDelay_ = new QTimer(this);
    titleEditDelay_->setSingleShot(true);
    // The editor opens only if the clicked index is still current and no editor is already open. A
    // press or double-click during the wait stops the timer.
    connect(titleEditDelay_, &QTimer::timeout, this, [this] {
        if (titleEditAt_.isValid() && titleEditAt_ == currentIndex() &&
            this->state() != EditingState)
            QAbstractItemView::edit(titleEditAt_); // every trigger: it is the delayed click's
    });

    watcher_ = new QFileSystemWatcher(this);
    reloadDelay_ = new QTimer(this);
    reloadDelay_->setSingleShot(true);
    reloadDelay_->setInterval(kReloadDelayMs);
    // Every watcher signal only restarts the timer, so a burst of events closer together than
    // kReloadDelayMs leads to one check.
    const auto changed = [this] { reloadDelay_->start(); };
    connect(watcher_, &QFileSystemWatcher::fileChanged, this, changed);
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this, changed);
    connect(reloadDelay_, &QTimer::timeout, this, [this] {
        watchFolder(); // a file replaced by a rename is a new file to watch
        // Not while whole-store work replaces files (the list is disabled or held then): it
        // loads the folder again when it ends.
        if (folderDir_.isEmpty() || !state_.unlocked || reloadsHeld_ || !isEnabled())
            return;
        // An open editor or modal window puts the check off by another delay instead of dropping
        // it.
        if (this->state() == EditingState || QApplication::activeModalWidget()) {
            reloadDelay_->start(); // not under a title being edited or an open question
            return;
        }
        // reloadIfChangedOnDisk asks the store whether the file really changed, so an event for an
        // unrelated file leaves the list as it is. Conflict copies are looked for on every pass.
        reloadIfChangedOnDisk();
        offerConflictCopies();
    });

    connect(header(), &QHeaderView::sectionClicked, this, &LogonListView::ListView1_ColumnClick);
    connect(model_, &LogonListModel::titleEdited, this, &LogonListView::ListView1_AfterLabelEdit);

    buildMenu();
    applyHideUsernames();
    setListMode(state_.settings.ListMode);
}

// menuAction finds actions later by objectName among the menu's direct children, so each name
// given here must be unique.
void LogonListView::buildMenu() {
    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("ListMenu"));
    // Items whose commands are carried out elsewhere start disabled; their owners enable and
    // connect them.
    const auto add = [this](const char* name, const char* caption, bool enabled) {
        QAction* a = menu_->addAction(QString::fromUtf8(caption));
        a->setObjectName(QString::fromLatin1(name));
        a->setEnabled(enabled);
        return a;
    };
    add("mnu1AddNewListItem", "&Add New Logon Page", false);
    menu_->addSeparator();
    add("mnu1NavTo", "&Navigate && Logon", false);
    add("mnu1CancelAutoNav", "Cancel &Stalled Auto Or Direct Enter Navigate", false);
    menu_->addSeparator();
    add("mnu1CopyCopyIN", "&Copy Set(s) (in Vellumark)", false);
    add("mnu1CopyMoveIN", "&Move Set(s) (in Vellumark) (copy && delete source)", false);
    add("mnu1PasteBefore", "&Paste Set(s) before selelected set", false);
    menu_->addSeparator();
    add("mnu1DelURLFromList", "&Delete Set(s)", false);
    menu_->addSeparator();
    add("mnu1LoadTextBoxes", "&Load Set To \"Enter Items Window\" (to edit)", false);
    connect(add("mnu1RenameTitle", "Rename Title", true), &QAction::triggered, this,
            &LogonListView::renameTitle);
    menu_->addSeparator();
    add("mnu1MoveUp", "Move &Up", false);
    add("mnu1Movedown", "Move Do&wn", false);
    add("mnu1ToTop", "Move To &Top", false);
    add("mnu1ToBot", "Move To &Bottom", false);
    menu_->addSeparator();
    connect(add("mnu1CopyUzzaToClip", "Copy Usernam&e (clipboard)", true), &QAction::triggered,
            this, &LogonListView::copyUsername);
    connect(add("mnu1CopyPassToClip", "Copy Passw&ord (clipboard) (warning: decrypted)", true),
            &QAction::triggered, this, &LogonListView::copyPassword);
    connect(add("mnu1CopyTitleToClip", "Copy Pa&ge Title (clipboard)", true), &QAction::triggered,
            this, &LogonListView::copyTitle);
    connect(add("mnu1CopyURLToClip", "Copy U&RL Address (clipboard)", true), &QAction::triggered,
            this, &LogonListView::copyUrl);
    menu_->addSeparator();
    connect(add("mnu1ViewHidUsername", "View &Hidden Username (below)", true), &QAction::triggered,
            this, &LogonListView::ViewHiddenUsername);
    connect(add("mnu1ViewPass", "&View Password (below)", true), &QAction::triggered, this,
            &LogonListView::ViewPassword);
}

// Returns null if no direct child has the name. Callers here use the result without a check, so
// only names added in buildMenu may be passed.
QAction* LogonListView::menuAction(const QString& objectName) const {
    return menu_->findChild<QAction*>(objectName, Qt::FindDirectChildrenOnly);
}

const std::vector<ListRow>& LogonListView::rows() const {
    return model_->rows();
}

int LogonListView::currentRow() const {
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

void LogonListView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTreeView::currentChanged(current, previous);
    // The current row is passed on as a number, or -1 when there is none.
    Q_EMIT currentRowChanged(current.isValid() ? current.row() : -1);
}

// ---- loading ----------------------------------------------------------------------------

void LogonListView::loadFolder(const QString& folderDir) {
    // The previous folder's faults and rows are dropped first, so no stale state outlives this
    // load.
    folderDir_ = folderDir;
    loadFaults_.clear();
    damagedLoad_ = false;
    showRows({}); // the previous folder's rows are freed before the next is read

    LoadResult res = state_.store.load(folderDir, state_.settings.HideUsernames == 1);
    // The folder is watched whatever the load reports, so later changes on disk are still noticed
    // after a read error.
    watchFolder();
    if (!folderDir.isEmpty() && !conflictCopies(folderDir).isEmpty())
        QMetaObject::invokeMethod(this, &LogonListView::offerConflictCopies, Qt::QueuedConnection);
    loadFaults_ = res.skipped;
    // A read error counts as damage just as skipped records do. showWrittenRows clears the flag
    // when a written list replaces what was read.
    damagedLoad_ = res.damaged() || res.readError;
    showRows(std::move(res.rows));

    if (res.readError)
        state_.messages.ShowMsgWind(MsgStyle::Okay,
                                    msgLines({QString(), QString(), QString(),
                                              QStringLiteral("An Error Occurred Opening File "),
                                              QStringLiteral("And Loading Lists")}),
                                    0);
    if (res.damaged())
        reportLoadFaults(res.skipped);
}

// Every watched path is removed before the folder and, if it exists, its links file are added
// again. This is needed because a file replaced by a rename is no longer the one being watched. A
// missing or empty folder leaves nothing watched.
void LogonListView::watchFolder() {
    if (!watcher_->files().isEmpty())
        watcher_->removePaths(watcher_->files());
    if (!watcher_->directories().isEmpty())
        watcher_->removePaths(watcher_->directories());
    if (folderDir_.isEmpty() || !QFileInfo(folderDir_).isDir())
        return;
    watcher_->addPath(folderDir_);
    if (const QString file = linksFilePath(folderDir_); QFileInfo::exists(file))
        watcher_->addPath(file);
}

// Returns true only when it reloaded. Keys are taken before loadFolder replaces the rows, and the
// current row's key is taken out of the selected ones so that it is matched first.
bool LogonListView::reloadIfChangedOnDisk() {
    if (folderDir_.isEmpty() || !state_.unlocked || !state_.store.changedOnDisk(folderDir_))
        return false;
    // The selection follows the sets, not the positions: another program may have reordered.
    std::vector<QByteArray> selected = contentKeys(rows(), selectedRows());
    const std::vector<QByteArray> current = contentKeys(rows(), {currentRow()});
    if (!current.empty())
        if (auto it = std::find(selected.begin(), selected.end(), current.front());
            it != selected.end())
            selected.erase(it);
    loadFolder(folderDir_);
    std::vector<int> again;
    std::vector<bool> taken(rows().size(), false);
    // Each match marks its row as taken, so sets with equal keys go to different rows. For
    // example, if the reloaded rows 2 and 5 share a key that two selected rows had, the first
    // lookup returns 2 and the second returns 5.
    const auto find = [&](const QByteArray& key) {
        for (size_t i = 0; i < rows().size(); ++i)
            if (!taken[i] && setKeyOf(rows()[i].toRecord()).content == key) {
                taken[i] = true;
                return int(i);
            }
        return -1;
    };
    // The current row goes first because selectRows makes the first valid row current.
    int first = current.empty() ? -1 : find(current.front());
    if (first >= 0)
        again.push_back(first);
    for (const QByteArray& key : selected)
        if (const int at = find(key); at >= 0)
            again.push_back(at);
    if (!again.empty())
        selectRows(again); // the current row first: it stays the current one
    Q_EMIT statusText(QStringLiteral("This folder's file was changed elsewhere; the list was "
                                     "loaded again."));
    return true;
}

void LogonListView::showWritten(const Store::Written& written) {
    showWrittenRows(written.rows, written.current);
    // The note is shown only when the store had to merge changes from elsewhere.
    if (written.merged)
        Q_EMIT statusText(written.note);
}

void LogonListView::offerConflictCopies() {
    if (folderDir_.isEmpty() || !state_.unlocked)
        return;
    // A copy is asked about at most once while its path is in conflictsAsked_, so a declined or
    // failed copy is not offered again on later passes.
    for (const QString& copy : conflictCopies(folderDir_)) {
        if (conflictsAsked_.contains(copy))
            continue;
        // The path is recorded before any message, so a pass that runs while a question is open
        // skips it.
        conflictsAsked_ << copy;
        const auto notMerged = [this](ErrorKind kind, const QString& error) {
            QStringList text = {QString(), QString(),
                                QStringLiteral("The Conflict Copy Was Not Merged:")};
            // A strong store's copies are told by the store they belong to, not a password.
            if (kind == ErrorKind::WrongKey && state_.crypt.strong())
                text << QStringLiteral("It Belongs To Another Store.");
            else if (const QString cause = failureCause(kind); !cause.isEmpty())
                text << cause;
            text << error;
            state_.messages.ShowMsgWind(1, text.join(QStringLiteral("\r\n")), 0);
        };
        // A copy under another window password cannot be merged: said without asking first.
        if (const QString refusal = state_.store.otherKeyRefusal(copy); !refusal.isEmpty()) {
            notMerged(ErrorKind::WrongKey, refusal);
            continue;
        }
        const qint16 answer = state_.messages.ShowMsgWind(
            4,
            msgLines({QString(), QString(),
                      QStringLiteral("A Sync Tool Left A Conflict Copy Of This Folder's File:"),
                      QFileInfo(copy).fileName(), QString(),
                      QStringLiteral("Merge Its Sets Into This Folder And Remove The Copy?"),
                      QStringLiteral("(Sets Changed In Both Places Are Kept Twice.)")}),
            0);
        // Any answer but yes leaves the copy on disk and marked as asked.
        if (answer != kMsgYes)
            continue;
        const Result<Store::Written> merged =
            state_.store.mergeConflictCopy(copy, state_.settings.HideUsernames == 1);
        if (!merged) {
            notMerged(merged.kind(), merged.error());
            continue;
        }
        conflictsAsked_.removeAll(copy); // gone: a new copy by that name is asked about
        // The list is refreshed only when the copy's directory is this folder's path.
        if (QFileInfo(copy).absolutePath() == QFileInfo(folderDir_).absoluteFilePath())
            showWritten(*merged);
    }
}

// With 11 faults, the first 8 are listed by name and then "- and 3 more".
void LogonListView::reportLoadFaults(const QStringList& faults) {
    QStringList lines = {QString(), QString(),
                         QStringLiteral("Parts Of This Folder's Address File Are Damaged:")};
    for (int i = 0; i < faults.size() && i < kFaultsListed; ++i)
        lines << QStringLiteral("- ") + faults.at(i);
    if (faults.size() > kFaultsListed)
        lines << QStringLiteral("- and %1 more").arg(faults.size() - kFaultsListed);
    lines << QString() << QStringLiteral("The Sets Are Shown As Far As They Could Be Read.")
          << QStringLiteral("Commands That Rewrite The Whole List Ask First, As They")
          << QStringLiteral("Would Write The Damaged Parts As Shown.")
          << QStringLiteral("(LoadLv).");
    state_.messages.ShowMsgWind(MsgStyle::Okay, lines.join(QStringLiteral("\r\n")), 0);
}

void LogonListView::showRows(std::vector<ListRow> rows) {
    model_->setRows(std::move(rows));
    if (model_->rowCount() > 0)
        setCurrentIndex(model_->index(0, 0)); // after a fresh load the first row is selected
}

// The item that shows the hidden username is visible only while usernames are hidden.
void LogonListView::applyHideUsernames() {
    const bool hide = state_.settings.HideUsernames == 1;
    model_->setUsernamesHidden(hide);
    menuAction(QStringLiteral("mnu1ViewHidUsername"))->setVisible(hide);
}

// ---- view mode and column widths --------------------------------------------------------

void LogonListView::setListMode(qint16 mode) {
    // Any nonzero mode is stored as 1, the simple view with only the title and no header; 0 is the
    // detailed view. The widths of shown columns 1 to 7 are saved before they are hidden, since
    // hidden columns report no width.
    listMode_ = mode != 0 ? 1 : 0;
    state_.settings.ListMode = listMode_;
    const bool detailed = listMode_ == 0;
    if (!detailed)
        for (int c = 1; c < kColumns; ++c)
            if (!isColumnHidden(c))
                detailWidthsPx_[c] = columnWidth(c);
    setHeaderHidden(!detailed);
    for (int c = 1; c < kColumns; ++c)
        setColumnHidden(c, !detailed);
    Q_EMIT listModeChanged(listMode_);
}

void LogonListView::toggleListMode() {
    setListMode(listMode_ != 0 ? 0 : 1);
}

// Only the first four columns are set. A negative converted width becomes 0, and each width is
// also saved, so reading the widths back in the simple view returns them.
void LogonListView::applyColumnWidthsTwips(const std::array<float, 4>& widths) {
    for (int c = 0; c < 4; ++c) {
        const int px = std::max(0, twipsToPx(widths[c], this));
        setColumnWidth(c, px);
        detailWidthsPx_[c] = px;
    }
}

std::array<float, 4> LogonListView::columnWidthsTwips() const {
    std::array<float, 4> out{};
    for (int c = 0; c < 4; ++c) {
        // Hidden columns (simple view) report no width; their last shown width counts.
        const int px = isColumnHidden(c) ? detailWidthsPx_[c] : columnWidth(c);
        out[c] = float(pxToTwips(px, this));
    }
    return out;
}

// ---- clipboard and the view commands ----------------------------------------------------

std::optional<QString> LogonListView::currentPassword() {
    // Gives nothing when there is no current row, the key is malformed or no crypt session opens.
    // A set without a password gives an empty string without opening a session. Otherwise it gives
    // the decrypted text, which callers here wipe after use.
    const int r = currentRow();
    if (r < 0 || r >= int(rows().size()))
        return std::nullopt;
    const std::optional<QString> cipher = rows()[size_t(r)].passwordCipher();
    if (!cipher)
        return std::nullopt; // malformed key: the password cannot be had
    if (cipher->isEmpty())
        return QString();
    // The session stays in scope while DecryptStr runs. If it cannot be opened, nothing is
    // decrypted.
    CryptSession session(state_.crypt);
    if (!session.ok())
        return std::nullopt;
    return state_.crypt.DecryptStr(*cipher, state_.windowPassword);
}

// The clicked column picks a field of the current row. The username comes from tag and not from
// the column text, so a masked column still copies the real name. With an interval of 30000 the
// status reads "Username copied; the clipboard clears in 30 s".
void LogonListView::ListView1_ColumnClick(int column) {
    const int r = currentRow();
    if (rows().empty() || r < 0)
        return;
    const ListRow& row = rows()[size_t(r)];
    QString what;
    switch (column) {
    case kTitle:
        clipboard_.copyText(row.text, false);
        what = QStringLiteral("Page title");
        break;
    case kUsername:
        clipboard_.copyText(row.tag, false);
        what = QStringLiteral("Username");
        break;
    case kUrl:
        clipboard_.copyText(row.sub[kUrl], false);
        what = QStringLiteral("URL address");
        break;
    case kPassword:
        // If the password cannot be had, nothing is copied and no status text is sent.
        if (std::optional<QString> clear = currentPassword()) {
            clipboard_.copyText(*clear, true);
            wipe(*clear);
            what = QStringLiteral("Password");
        }
        break;
    default:
        clipboard_.startClearTimer(); // a field-name header copies nothing
        break;
    }
    if (!what.isEmpty())
        Q_EMIT statusText(QStringLiteral("%1 copied; the clipboard clears in %2 s")
                              .arg(what)
                              .arg(clipboard_.interval() / 1000));
}

void LogonListView::mnu1CopyToClip(int column) {
    if (rows().empty())
        return;
    // The clipboard is emptied first, so a password copy that fails leaves nothing copied earlier.
    clipboard_.emptyClipboard();
    ListView1_ColumnClick(column);
}

void LogonListView::replaceRows(std::vector<ListRow> rows) {
    showRows(std::move(rows));
}

// A written list replaces a damaged load, so the fault record is cleared. The store's current row,
// when in range, becomes the only selected row instead of the first row that showRows picks.
void LogonListView::showWrittenRows(std::vector<ListRow> rows, int current) {
    loadFaults_.clear();
    damagedLoad_ = false;
    showRows(std::move(rows));
    if (current >= 0 && current < model_->rowCount())
        selectRows({current});
}

std::vector<int> LogonListView::selectedRows() const {
    // A row is selected when its title cell is, as the view selects whole rows.
    std::vector<int> out;
    const QItemSelection selection = selectionModel()->selection();
    // A range whose left column is not 0 is skipped. Overlapping ranges can name a row twice,
    // which is why the rows are sorted and made unique.
    for (const QItemSelectionRange& range : selection)
        if (!range.parent().isValid() && range.left() == 0)
            for (int r = range.top(); r <= range.bottom(); ++r)
                out.push_back(r);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Out-of-range rows are dropped, and rows that follow each other upward in the given order join
// into one range. For example, {4, 5, 6, 9} gives ranges 4–6 and 9, while {5, 4} gives two ranges.
void LogonListView::selectRows(const std::vector<int>& rows) {
    clearSelection();
    QItemSelection selection;
    int first = -1, runStart = -1, runEnd = -1;
    const auto flush = [&] {
        if (runStart >= 0)
            selection.select(model_->index(runStart, 0), model_->index(runEnd, 0));
    };
    for (const int r : rows) {
        if (r < 0 || r >= model_->rowCount())
            continue;
        if (first < 0)
            first = r;
        if (runStart >= 0 && r == runEnd + 1) {
            runEnd = r;
            continue;
        }
        flush();
        runStart = runEnd = r;
    }
    flush();
    if (first < 0)
        return;
    // The current index is set with NoUpdate first, so setting it neither clears nor adds to the
    // selection built here. Rows then widens each range to whole rows.
    selectionModel()->setCurrentIndex(model_->index(first, 0), QItemSelectionModel::NoUpdate);
    selectionModel()->select(selection, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void LogonListView::ViewHiddenUsername() {
    const int r = currentRow();
    if (rows().empty() || r < 0)
        return;
    clipboard_.emptyClipboard();
    // The username is shown in the status text from tag, even while the column is masked.
    Q_EMIT statusText(rows()[size_t(r)].tag);
}

void LogonListView::ViewPassword() {
    if (rows().empty())
        return;
    clipboard_.emptyClipboard();
    // An empty password still sends an empty status text. A password that cannot be had sends
    // nothing.
    if (std::optional<QString> clear = currentPassword()) {
        // A receiver may keep what it is handed; the text it shares is only let go.
        QString shown = secretCopy(*clear);
        wipe(*clear);
        Q_EMIT statusText(shown, true);
        releaseSecret(shown);
    }
}

// ---- mouse and the title edit -----------------------------------------------------------

bool LogonListView::takeSkipNextClick() {
    // The flag is read and reset in one step, so it skips only one click.
    return std::exchange(skipNextClick_, false);
}

void LogonListView::mousePressEvent(QMouseEvent* event) {
    // A second press within the double-click time ends the wait for the title editor.
    titleEditDelay_->stop();
    afterDoubleClick_ = false;
    QTreeView::mousePressEvent(event);
}

void LogonListView::mouseDoubleClickEvent(QMouseEvent* event) {
    titleEditDelay_->stop();
    afterDoubleClick_ = true; // its release must not count as a click on the selected row
    QTreeView::mouseDoubleClickEvent(event);
}

void LogonListView::keyPressEvent(QKeyEvent* event) {
    if (isMenuKey(event)) {
        // The menu key is always used up here, but the menu opens only when there are rows.
        if (model_->rowCount() > 0)
            popupAtCurrent(this, menu_);
        event->accept();
        return;
    }
    // The copies go through the menu's items, so they clear the clipboard as those do.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const char* item = nullptr;
    // Ctrl+C copies the username, Ctrl+Shift+C the password and Ctrl+U the URL. The key is used up
    // even when there is no current row.
    if (event->key() == Qt::Key_C && mods == Qt::ControlModifier)
        item = "mnu1CopyUzzaToClip";
    else if (event->key() == Qt::Key_C && mods == (Qt::ControlModifier | Qt::ShiftModifier))
        item = "mnu1CopyPassToClip";
    else if (event->key() == Qt::Key_U && mods == Qt::ControlModifier)
        item = "mnu1CopyURLToClip";
    if (item) {
        if (currentRow() >= 0)
            menuAction(QString::fromLatin1(item))->trigger();
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void LogonListView::contextMenuEvent(QContextMenuEvent* event) {
    // The mouse's menu opens on the button's release; a menu asked for otherwise (the
    // keyboard) opens on the current row.
    if (event->reason() != QContextMenuEvent::Mouse && model_->rowCount() > 0 &&
        !menu_->isVisible())
        popupAtCurrent(this, menu_);
    // The event is always accepted so it goes no further, because a mouse request opens the menu
    // in mouseReleaseEvent.
    event->accept();
}

void LogonListView::renameTitle() {
    const int r = currentRow();
    if (r < 0)
        return;
    // A pending delayed edit is stopped so that only one editor opens.
    titleEditDelay_->stop();
    QAbstractItemView::edit(model_->index(r, kTitle));
}

bool LogonListView::titleEditPending() const {
    return titleEditDelay_->isActive();
}

void LogonListView::mouseReleaseEvent(QMouseEvent* event) {
    // The flag is set first, so a click reported for this release cannot navigate either.
    const bool right = event->button() == Qt::RightButton;
    if (right && state_.settings.SingleClick == 1)
        skipNextClick_ = true;
    QTreeView::mouseReleaseEvent(event);
    // Once there are rows, the menu opens at the release point, whether or not a row is under the
    // pointer.
    if (right && model_->rowCount() > 0)
        menu_->popup(event->globalPosition().toPoint());
}

bool LogonListView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    // Only the page title is edited in place.
    if (index.isValid() && index.column() != kTitle && trigger != QAbstractItemView::NoEditTriggers)
        return false;
    if (trigger == QAbstractItemView::SelectedClicked) {
        // Waits out the double-click time here; the view's own wait would outlast a
        // double-click and open the editor over the sign-in.
        if (afterDoubleClick_ || !index.isValid())
            return false;
        // The timer checks that this index is still current before it opens the editor.
        titleEditAt_ = index;
        titleEditDelay_->start(QApplication::doubleClickInterval());
        return true;
    }
    return QTreeView::edit(index, trigger, event);
}

void LogonListView::ListView1_AfterLabelEdit(int r, const QString& edited) {
    if (r < 0 || r >= int(rows().size()))
        return;
    // Unchanged text writes nothing, and new text is cut to kMaxTitle characters.
    if (edited == rows()[size_t(r)].text)
        return;
    const QString title = edited.left(kMaxTitle);

    // The row keeps its old title unless the file now holds the new one. A file changed
    // elsewhere is merged first, and the set with this row's content is renamed.
    const Result<Store::Written> written =
        state_.store.writeTitle(folderDir_, rows(), r, title, state_.settings.HideUsernames == 1);
    // On a plain success only this row's title changes, with no reload.
    if (written && !written->merged) {
        model_->setTitle(r, title);
        return;
    }
    if (written) {
        // The editor is still committing: the list is replaced once it has closed.
        QMetaObject::invokeMethod(
            this, [this, w = *written] { showWritten(w); }, Qt::QueuedConnection);
        return;
    }
    // The editor is still committing; the modal message waits until it has closed.
    QStringList lines = {QString(), QString(), QStringLiteral("An Error Occurred"),
                         QStringLiteral("Unable To Save The Edited Page Title")};
    if (const QString cause = failureCause(written.kind()); !cause.isEmpty())
        lines << cause;
    lines << written.error() << QStringLiteral("(EdTitle).");
    const QString text = lines.join(QStringLiteral("\r\n"));
    QMetaObject::invokeMethod(
        this, [this, text] { state_.messages.ShowMsgWind(MsgStyle::Okay, text, 0); },
        Qt::QueuedConnection);
}

} // namespace vqx
