#pragma once

#include "store/CopyState.h"
#include "store/ListEdit.h"
#include "store/Store.h"

#include <QObject>

#include <vector>

namespace vqx {

struct AppState;
class FolderTreeView;
class LogonListView;

// The main window's editing commands: reordering, copying, moving, pasting and deleting sets
// from the list menu, and copying, moving and pasting folders from the folder menu. They share
// one copy state. Every command writes to the folder whose rows the list holds; the rules live
// in the core (ListEdit, MovedSets, FolderStaging), these handlers read the widgets, ask, call
// the core and show the outcome.
class EditCommands : public QObject {
    Q_OBJECT
public:
    EditCommands(AppState& state, LogonListView* list, FolderTreeView* tree, QObject* parent);

    const CopyState& copyState() const { return copy_; }

    // The list menu.
    void mnu1Move(RowMove move);
    void mnu1CopyCopyIN_Click() { copySets(false); }
    void mnu1CopyMoveIN_Click() { copySets(true); }
    void mnu1PasteBefore_Click();
    void mnu1DelURLFromList_Click();
    // The folder menu.
    void mnu4DirCopyCopy_Click() { stageFolder(false); }
    void mnu4DirCopyMove_Click() { stageFolder(true); }
    void mnu4PasteInDir_Click();

    // Before the window password changes: moved sets or a moved folder waiting to be pasted go
    // back (they would keep the old password) and leave the buffers. False when something
    // could not be put back (reported).
    bool settleBeforePasswordChange();
    // The window password in force went from `oldPassword` to `newPassword` (a password change,
    // or the unlock after a restore or undo of a set under another one): the copied sets and a
    // folder copy waiting to be pasted are brought under the new one, or, when that fails,
    // dropped from the buffer with a message (their originals are untouched), so a paste never
    // writes a value under the wrong key.
    void passwordChanged(const QString& oldPassword, const QString& newPassword);
    // A strong store's password change gave it a new store key (`before` holds the old one,
    // `after` the new): the copied sets' passwords are brought into the new key's memory form.
    // The moved sets and a folder copy waiting on disk were sealed anew by the change itself.
    void storeKeyChanged(ModCrypt& before, ModCrypt& after);
    // What the window holds for pasting cannot follow a change of store key or form (a restore
    // or undo brought in another store): it is dropped from the buffer with a message.
    // `why`: the first line of the message (what changed the store key).
    void heldUnderAnotherStore(
        const QString& why = QStringLiteral("The Restored Files Are Under Another Store Key,"));
    // At an unlock: sets an earlier run of a strong store moved and never pasted are sealed
    // under its key, so the start could not put them back; they go back now (not sets this run
    // moved, which wait to be pasted).
    void putBackAfterUnlock();

private:
    void copySets(bool move);
    void stageFolder(bool move);
    // Inserts the buffered sets at `pos` of the list and writes the folder; false on failure
    // (reported).
    bool pasteSetsAt(int pos);
    // The damaged-load question before a whole-file write: true to go on.
    bool mayRewrite();
    // After the list's folder was written from `rows`: on success the list shows them, a
    // failure is reported ("(SavLv).") and the list keeps what the file still holds.
    bool finishWrite(std::vector<ListRow> rows, int current, const Status& written);
    // The same for a write through the store (merged with a file changed elsewhere).
    bool finishWrite(const Result<Store::Written>& written);
    // Writes the list's folder to hold `rows` through the store.
    Result<Store::Written> writeList(const std::vector<ListRow>& rows, int current);
    // Moved sets or a moved folder that wait unpasted go back before anything else is staged.
    bool putBackMovedSets();
    void putBackMovedFolder();
    void showPasteEntries();
    void say(const QString& text);

    AppState& state_;
    LogonListView* list_;
    FolderTreeView* tree_;
    CopyState copy_;
};

} // namespace vqx
