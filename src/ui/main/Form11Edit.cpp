// The main window's list and folder editing commands.

#include "ui/main/Form11Edit.h"

#include "app/AppState.h"
#include "backup/Reencrypt.h"
#include "base/Module1.h"
#include "crypto/Ansi.h"
#include "fs/FolderTree.h"
#include "store/FolderList.h"
#include "store/FolderStaging.h"
#include "store/MovedSets.h"
#include "store/Unpasted.h"
#include "ui/main/FolderTreeView.h"
#include "ui/main/LogonListView.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>

namespace vqx {

namespace {

// The same id goes to the delete question as its check flag and to suppressed(), so once the
// messages report it as suppressed the delete goes ahead without asking.
constexpr qint16 kDeleteSetsFlag = 7;

// Builds the text of every message in this file from a list of lines by handing it to msgLines.
QString lines(std::initializer_list<QString> l) {
    return msgLines(l);
}

// A default QString, used as an empty line in the messages and as the empty cause in finishWrite.
const QString kNone;

} // namespace

// Wires each list menu and folder menu action to its handler, then sets the two paste entries from
// the copy state.
EditCommands::EditCommands(AppState& state, LogonListView* list, FolderTreeView* tree,
                           QObject* parent)
    : QObject(parent), state_(state), list_(list), tree_(tree) {
    // The action is both the sender and the context of the connection, so the handler is dropped
    // together with the action.
    const auto wire = [](QAction* a, auto&& handler) {
        a->setEnabled(true);
        connect(a, &QAction::triggered, a, handler);
    };
    const auto listAction = [list](const char* name) {
        return list->menuAction(QString::fromLatin1(name));
    };
    wire(listAction("mnu1MoveUp"), [this] { mnu1Move(RowMove::Up); });
    wire(listAction("mnu1Movedown"), [this] { mnu1Move(RowMove::Down); });
    wire(listAction("mnu1ToTop"), [this] { mnu1Move(RowMove::Top); });
    wire(listAction("mnu1ToBot"), [this] { mnu1Move(RowMove::Bottom); });
    wire(listAction("mnu1CopyCopyIN"), [this] { mnu1CopyCopyIN_Click(); });
    wire(listAction("mnu1CopyMoveIN"), [this] { mnu1CopyMoveIN_Click(); });
    wire(listAction("mnu1PasteBefore"), [this] { mnu1PasteBefore_Click(); });
    wire(listAction("mnu1DelURLFromList"), [this] { mnu1DelURLFromList_Click(); });
    wire(tree->menuAction(QStringLiteral("mnu4DirCopyCopy")), [this] { mnu4DirCopyCopy_Click(); });
    wire(tree->menuAction(QStringLiteral("mnu4DirCopyMove")), [this] { mnu4DirCopyMove_Click(); });
    wire(tree->menuAction(QStringLiteral("mnu4PasteInDir")), [this] { mnu4PasteInDir_Click(); });
    // This must run after the wiring, because wire() enabled the paste actions as well.
    showPasteEntries(); // both start disabled
}

void EditCommands::say(const QString& text) {
    state_.messages.ShowMsgWind(MsgStyle::Okay, text, 0);
}

// Called after every change to copy_, so the two paste entries follow what the buffer holds.
void EditCommands::showPasteEntries() {
    list_->menuAction(QStringLiteral("mnu1PasteBefore"))->setEnabled(copy_.listPasteEnabled());
    tree_->menuAction(QStringLiteral("mnu4PasteInDir"))->setEnabled(copy_.folderPasteEnabled());
}

// Returns true at once when the list loaded cleanly; only after a damaged load does a yes/no
// question decide, with flag 0.
bool EditCommands::mayRewrite() {
    if (!list_->damagedLoad())
        return true;
    const qint16 answer = state_.messages.ShowMsgWind(
        MsgStyle::YesNoCheck,
        lines({kNone, kNone, kNone,
               QStringLiteral("This Folder's Address File Did Not Load Cleanly."),
               QStringLiteral("Saving This Change Rewrites The File From The List:"),
               QStringLiteral("Damaged Sets Are Written As Shown And"),
               QStringLiteral("What Could Not Be Read Is Dropped."), kNone,
               QStringLiteral("Do You Want To Save The Change?")}),
        0);
    return answer == kMsgYes;
}

// On failure the rows are discarded and the list is not refreshed, so it keeps what it showed
// before.
bool EditCommands::finishWrite(std::vector<ListRow> rows, int current, const Status& written) {
    if (!written) {
        // The usual message, with the cause when the kind of failure tells one.
        const QString cause = failureCause(written.kind());
        say(lines({kNone, kNone, kNone, QStringLiteral("   Error, Unable To Save Change"),
                   QStringLiteral("(SavLv)."), cause.isEmpty() ? kNone : cause}));
        return false;
    }
    list_->showWrittenRows(std::move(rows), current);
    return true;
}

// A failed store write is passed on as a failure with no rows and current -1, so the other
// overload reports it.
bool EditCommands::finishWrite(const Result<Store::Written>& written) {
    if (!written)
        return finishWrite({}, -1, Status::failure(written.error(), written.kind()));
    list_->showWritten(*written);
    return true;
}

// The HideUsernames setting reaches the store as a bool, which is true only when it equals 1.
Result<Store::Written> EditCommands::writeList(const std::vector<ListRow>& rows, int current) {
    return list_->store().writeFolder(list_->folderDir(), rows, current,
                                      state_.settings.HideUsernames == 1);
}

// ---- the list menu ----------------------------------------------------------------------

void EditCommands::mnu1Move(RowMove move) {
    // Works on a copy of the rows, so the list changes only through finishWrite after a successful
    // write.
    std::vector<ListRow> rows = list_->rows();
    const std::optional<int> to =
        moveRow(rows, list_->currentRow(), move, state_.settings.HideUsernames == 1);
    // With no target from moveRow, nothing moves and no question is asked; the damaged-load
    // question comes only for a real move.
    if (!to || !mayRewrite())
        return;
    finishWrite(writeList(rows, *to));
}

// Runs in this order: waiting moved sets go back, a moved folder goes back, the buffers are
// emptied, then the selection is buffered and, for a move, removed from the file and staged.
void EditCommands::copySets(bool move) {
    if (!putBackMovedSets())
        return;
    if (hasMovedFolder(state_.paths)) {
        // The folder buffer empties with this copy: a moved folder goes back first (the list
        // shows the same folder again, with the same rows selected).
        const std::vector<int> selected = list_->selectedRows();
        putBackMovedFolder();
        list_->selectRows(selected);
    }
    // Empties the buffers before the new selection is read, so a failed copy never leaves an older
    // buffer behind.
    copy_.emptyBuffers();
    if (list_->rows().empty())
        return;
    const std::vector<int> selected = list_->selectedRows();
    if (selected.empty()) {
        copy_.clear();
        showPasteEntries();
        say(lines({kNone, kNone, kNone, QStringLiteral("Action Cancelled"),
                   QStringLiteral("No Sets Were Selected.")}));
        return;
    }
    // The buffer is built from the rows as shown, before any removal, so it holds exactly the
    // selected sets.
    std::vector<CopiedSet> buffer = vqx::copySets(list_->rows(), selected);
    if (move) {
        if (!mayRewrite()) {
            copy_.clear();
            showPasteEntries();
            return;
        }
        std::vector<ListRow> rows = list_->rows();
        // The new current row is the first selected index, clamped to the last row that remains:
        // with 5 rows and rows 3 and 4 removed, 3 rows remain and the current row is min(3, 2) =
        // 2.
        removeRows(rows, selected);
        // A file changed elsewhere is merged with the removal first.
        Result<Store::Written> ready = list_->store().prepare(
            list_->folderDir(), rows, std::min(selected.front(), int(rows.size()) - 1),
            state_.settings.HideUsernames == 1);
        // The moved sets stay on disk, encrypted, until they are pasted.
        const Status staged = ready ? stageMovedSets(state_.paths, list_->folderDir(), ready->rows,
                                                     buffer, state_.crypt, state_.windowPassword)
                                    : Status::failure(ready.error());
        // The store's noteWritten is called only when staging succeeded; a failed staging is
        // reported below instead.
        if (staged)
            list_->store().noteWritten(list_->folderDir(), ready->rows);
        // On any failure the buffer is cleared, so a move that did not reach the disk cannot be
        // pasted.
        if (!finishWrite(staged ? ready : Result<Store::Written>::failure(staged.error()))) {
            copy_.clear();
            showPasteEntries();
            return;
        }
    }
    // The move flag recorded here later tells pasteSetsAt whether to paste from staging or to
    // write a plain copy.
    copy_.setsCopied(std::move(buffer), move);
    showPasteEntries();
}

void EditCommands::mnu1PasteBefore_Click() {
    // A folder in the buffer blocks a paste into the list.
    if (!copy_.stagedFolder().isEmpty()) {
        say(lines({kNone, kNone, QStringLiteral("You Have A Directory Copied, And"),
                   QStringLiteral("Directories Can Not Be Pasted To Lists,"),
                   QStringLiteral("Only To Another Directory.")}));
        return;
    }
    if (copy_.sets().empty()) {
        say(lines({kNone, kNone, kNone, QStringLiteral("No List Sets Copied, So Can Not Paste")}));
        return;
    }
    // Pastes before the current row; with no current row (-1) the sets go in at the top.
    pasteSetsAt(std::max(list_->currentRow(), 0));
}

// Inserts into a copy of the rows, writes the folder, and clears the buffer whether or not this
// succeeds, so one buffer is pasted only once.
bool EditCommands::pasteSetsAt(int pos) {
    if (!mayRewrite())
        return false; // the buffer stays for a paste elsewhere
    std::vector<ListRow> rows = list_->rows();
    bool ok = false;
    // When insertSets fails, the failure is reported here and nothing is written.
    if (!insertSets(rows, pos, copy_.sets(), state_.settings.HideUsernames == 1)) {
        say(lines({kNone, kNone, kNone, QStringLiteral("Error, Unable To Paste Set(s)")}));
    } else {
        // Moved sets are merged with the file through the store and pasted from staging; copied
        // sets take the plain write.
        if (copy_.setsMoved()) {
            Result<Store::Written> ready = list_->store().prepare(
                list_->folderDir(), rows, pos, state_.settings.HideUsernames == 1);
            const Status pasted =
                ready ? pasteMovedSets(state_.paths, list_->folderDir(), ready->rows, state_.crypt,
                                       state_.windowPassword)
                      : Status::failure(ready.error());
            if (pasted)
                list_->store().noteWritten(list_->folderDir(), ready->rows);
            ok = finishWrite(pasted ? ready : Result<Store::Written>::failure(pasted.error()));
        } else {
            ok = finishWrite(writeList(rows, pos));
        }
    }
    // Moved sets that could not be pasted go back where they came from at once, where the
    // user finds them, rather than waiting unseen in staging.
    if (!ok && copy_.setsMoved())
        putBackMovedSets();
    // Reached on every path after the question, so even a failed paste empties the buffer.
    copy_.clear();
    showPasteEntries();
    return ok;
}

// Deletes the selected rows: asks unless the question is suppressed, asks about a damaged load,
// then writes the rest.
void EditCommands::mnu1DelURLFromList_Click() {
    if (list_->rows().empty())
        return;
    const std::vector<int> selected = list_->selectedRows();
    if (selected.empty()) {
        say(lines({kNone, kNone, kNone, QStringLiteral("Action Cancelled"),
                   QStringLiteral("No Sets Were Selected.")}));
        return;
    }
    if (!state_.messages.suppressed(kDeleteSetsFlag)) {
        const qint16 answer = state_.messages.ShowMsgWind(
            MsgStyle::YesNoCheck,
            lines({kNone, kNone, kNone, QStringLiteral("Do You Want To Delete The Selected "),
                   QStringLiteral("Set(s) From The List?")}),
            kDeleteSetsFlag);
        if (answer != kMsgYes)
            return;
    }
    if (!mayRewrite())
        return;
    std::vector<ListRow> rows = list_->rows();
    removeRows(rows, selected);
    // Deleting every row leaves the current row at min(first, -1) = -1.
    finishWrite(writeList(rows, std::min(selected.front(), int(rows.size()) - 1)));
}

// ---- putting back what was moved and not pasted -----------------------------------------

void EditCommands::putBackAfterUnlock() {
    // Runs only under a strong store, only when moved sets wait on disk, and not while this run
    // holds moved sets in its buffer, which are still waiting to be pasted.
    if (!state_.crypt.strong() || copy_.setsMoved() || !hasMovedSets(state_.paths))
        return;
    // Told once, as the start tells what it put back.
    if (const QString told = unpastedMessage(putBackUnpastedSets(state_.paths, &state_.crypt));
        !told.isEmpty())
        say(told);
    // Reloads the shown folder, so any sets put back into it appear.
    list_->loadFolder(list_->folderDir());
}

// Returns true when nothing waits; on a failure it reports and returns false, and the callers
// stop.
bool EditCommands::putBackMovedSets() {
    if (!hasMovedSets(state_.paths))
        return true;
    const Result<PutBackSets> back = vqx::putBackMovedSets(state_.paths, &state_.crypt);
    if (!back) {
        say(lines(
            {kNone, kNone, kNone, QStringLiteral("Error, Unable To Copy Set(s)"), back.error()}));
        return false;
    }
    // Damaged sets are reported, yet the put-back still counts as done.
    if (back->damaged > 0)
        say(lines({kNone, kNone, QStringLiteral("Moved Sets Were Put Back, But Not All Could Be"),
                   QStringLiteral("Read As Sets: Nothing Was Dropped."), keptAsideLine(*back)}));
    // cleanPath makes paths that differ only in form compare as the same folder.
    if (QDir::cleanPath(back->folder) == QDir::cleanPath(list_->folderDir())) {
        // They were added at the end, so the selection still means the same rows.
        const std::vector<int> selected = list_->selectedRows();
        list_->loadFolder(list_->folderDir());
        list_->selectRows(selected);
    }
    return true;
}

bool EditCommands::settleBeforePasswordChange() {
    // Read before anything is put back, because the put-back ends the moved state that this
    // records.
    const bool folderMoved = hasMovedFolder(state_.paths);
    if (!putBackMovedSets())
        return false;
    putBackMovedFolder();
    // What was put back is no longer in a buffer; copies stay and follow the password.
    if (copy_.setsMoved() || (folderMoved && !copy_.stagedFolder().isEmpty())) {
        copy_.clear();
        showPasteEntries();
    }
    // True only when neither moved sets nor a moved folder remain staged on disk.
    return !hasMovedSets(state_.paths) && !hasMovedFolder(state_.paths);
}

void EditCommands::passwordChanged(const QString& oldPassword, const QString& newPassword) {
    // Does nothing when the password is unchanged or the buffer holds nothing.
    if (oldPassword == newPassword || (copy_.sets().empty() && copy_.stagedFolder().isEmpty()))
        return;
    // An invalid change becomes a failure, so neither step below runs and the buffer is dropped.
    const KeyChange change(state_.crypt, oldPassword, newPassword);
    Status s =
        change.valid() ? Status() : Status::failure(QStringLiteral("no password to encrypt with"));
    if (s && !copy_.sets().empty()) {
        std::vector<CopiedSet> sets = copy_.sets();
        for (CopiedSet& set : sets) {
            // Each password field is rebuilt as PadNine of the cipher length followed by the
            // cipher, under the new password.
            const QString cipher = change.cipherText(set.passwordCipher());
            set.passwordField = PadNine(cipher.size()) + cipher;
        }
        copy_.replaceSets(std::move(sets));
    }
    if (s && !copy_.stagedFolder().isEmpty()) {
        // Its links files, as staged (the copy holds no other files and no links).
        QString error;
        // The staged folder's tree as ListFolderTree lists it; an error it reports stops the
        // change.
        const QStringList folders = ListFolderTree({copy_.stagedFolder()}, error);
        QStringList files;
        for (const QString& dir : folders) {
            const QFileInfo links(linksFilePath(dir));
            // Only regular files that are not links and are not empty are passed to the change.
            if (links.isFile() && !links.isSymLink() && links.size() > 0)
                files << links.filePath();
        }
        // The change is made with the switch journal under the app data folder.
        s = !error.isEmpty() ? Status::failure(error)
                             : change.files(files, switchJournalPath(state_.paths.appDataDir));
    }
    if (s)
        return;
    // Failure path: a warning, a cleared buffer and a message that tells the user to copy again.
    qWarning("What was copied could not follow the password: %s", qPrintable(s.error()));
    copy_.clear();
    showPasteEntries();
    say(lines({kNone, kNone, QStringLiteral("The Window Password Changed, And What You Copied"),
               QStringLiteral("Could Not Be Brought Under The New One:"), s.error(),
               QStringLiteral("It Was Dropped From The Copy; Copy It Again.")}));
}

// Each buffered password is decrypted with the old store key and encrypted with the new one, while
// sessions on both are held open.
void EditCommands::storeKeyChanged(ModCrypt& before, ModCrypt& after) {
    if (copy_.sets().empty())
        return;
    // The memory form needs no password; the text only keeps the cipher from refusing.
    const QString unused = QStringLiteral("-");
    const CryptSession from(before);
    const CryptSession to(after);
    std::vector<CopiedSet> sets = copy_.sets();
    for (CopiedSet& set : sets) {
        QString clear = before.DecryptStr(set.passwordCipher(), unused);
        const QString cipher = after.EncryptStr(clear, unused);
        // The clear password is wiped at once, before the next set is read.
        wipe(clear);
        set.passwordField = PadNine(cipher.size()) + cipher;
    }
    copy_.replaceSets(std::move(sets));
}

// Drops the buffer with a message, but only when it holds something.
void EditCommands::heldUnderAnotherStore(const QString& why) {
    if (copy_.sets().empty() && copy_.stagedFolder().isEmpty())
        return;
    copy_.clear();
    showPasteEntries();
    say(lines({kNone, kNone, why, QStringLiteral("And What You Copied Cannot Be Brought Under It."),
               QStringLiteral("It Was Dropped From The Copy; Copy It Again.")}));
}

// On success the tree is rebuilt on the list's folder; on failure it is reported and the tree is
// left as it is.
void EditCommands::putBackMovedFolder() {
    if (!hasMovedFolder(state_.paths))
        return;
    const Result<QString> back = vqx::putBackMovedFolder(state_.paths);
    if (!back) {
        say(lines({kNone, kNone, kNone, QStringLiteral("An Error Occurred Reading The Directory:"),
                   back.error()}));
        return;
    }
    tree_->rebuild(list_->folderDir());
}

// ---- the folder menu --------------------------------------------------------------------

void EditCommands::stageFolder(bool move) {
    // With no folder selected in the tree, nothing happens.
    const QString folder = tree_->selectedFolder();
    if (folder.isEmpty())
        return;
    // Moving the data root is refused; cleanPath lets paths written differently still match.
    if (move && QDir::cleanPath(folder) == QDir::cleanPath(state_.paths.dataRoot)) {
        say(lines({kNone, kNone, QStringLiteral("Moving The Vellumark Root Data Directory,"),
                   QStringLiteral("-Vellumark QX- Is Not Allowed"),
                   QStringLiteral("(kind-of like your hard-drive's  c:\\  root dir)")}));
        return;
    }
    // Moved sets waiting to be pasted go back first; if that fails, nothing is staged.
    if (!putBackMovedSets())
        return;
    copy_.emptyBuffers();
    const bool folderWaited = hasMovedFolder(state_.paths); // staging puts it back first
    // A copy and a move both return the staged path that folderStaged records below.
    const Result<QString> staged =
        move ? stageFolderMove(state_.paths, folder) : stageFolderCopy(state_.paths, folder);
    if (folderWaited) // the tree changed on disk: built again, on the folder the user sees
        tree_->rebuild(staged && move ? QFileInfo(folder).absolutePath() : folder);
    else if (staged && move)
        tree_->removeNode(folder); // its parent is selected and shown
    // A failure clears the buffer and shows the staging's own error, or the generic message when
    // the error is empty.
    if (!staged) {
        copy_.clear();
        showPasteEntries();
        say(!staged.error().isEmpty()
                ? staged.error()
                : lines({kNone, kNone, kNone,
                         QStringLiteral("An Error Occurred Reading The Directory:"), kNone,
                         QStringLiteral("And The Copy Was Cancelled")}));
        return;
    }
    copy_.folderStaged(*staged);
    showPasteEntries();
}

// Pastes the staged folder under the selected tree folder, or else appends buffered sets to that
// folder's list.
void EditCommands::mnu4PasteInDir_Click() {
    const QString parent = tree_->selectedFolder();
    QString failure;
    bool failed = false;
    if (!copy_.stagedFolder().isEmpty()) {
        // With no folder selected, the result is a failure with an empty error, which leads to the
        // generic message below.
        const Result<QString> pasted =
            parent.isEmpty() ? Result<QString>::failure(QString())
                             : pasteFolder(state_.paths, copy_.stagedFolder(), parent);
        if (pasted)
            tree_->rebuild(*pasted); // the pasted folder is selected
        else {
            failed = true;
            failure = pasted.error();
        }
    } else if (!copy_.sets().empty()) {
        // Appended to the selected folder's list as its file holds it.
        if (QDir::cleanPath(list_->folderDir()) != QDir::cleanPath(parent))
            list_->loadFolder(parent);
        // Appended after the last row; on failure pasteSetsAt has already reported and cleared the
        // buffer.
        if (!pasteSetsAt(int(list_->rows().size())))
            return; // reported
    } else {
        say(lines({kNone, kNone, kNone, QStringLiteral("No Directory Or List Sets Copied,"),
                   QStringLiteral("So Can Not Paste.")}));
    }
    // failed is set only by a folder paste.
    if (failed)
        say(!failure.isEmpty()
                ? failure
                : lines({kNone, kNone, kNone, QStringLiteral("Error, Unable To Paste")}));
    // Cleared after every attempt, so a staged folder is pasted at most once.
    copy_.clear();
    showPasteEntries();
}

} // namespace vqx
