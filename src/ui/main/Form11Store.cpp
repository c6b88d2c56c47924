// The main window's whole-store commands: changing and resetting the window password.

#include "ui/dialogs/FrmEnterEdit.h"
#include "ui/dialogs/WindowPlacement.h"
#include "ui/main/Form11.h"
#include "ui/main/Form11Edit.h"

#include "app/AppState.h"
#include "app/PasswordChange.h"
#include "backup/BackupOps.h"
#include "backup/FileSets.h"
#include "backup/Reencrypt.h"
#include "backup/Settle.h"
#include "base/PasswordRecord.h"
#include "crypto/Ansi.h"
#include "crypto/StrongKey.h"
#include "fs/FileIo.h"
#include "fs/SetSwap.h"
#include "ops/Convert.h"
#include "platform/SecretStore.h"
#include "store/FolderList.h"
#include "store/FolderStaging.h"
#include "store/MovedSets.h"
#include "ui/dialogs/Form4.h"
#include "ui/main/LogonListView.h"
#include "ui/main/PasswordPanel.h"
#include "ui/main/StatusBar.h"

#include <QAction>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>

namespace vqx {

namespace {

// A message of the back-up commands with the set it is about: its directory and when it was
// written (the design's text first, unchanged).
QString aboutSet(const QString& text, const QString& dir) {
    const std::optional<QDateTime> date = fileSetDate(dir);
    return text + QStringLiteral("\r\nDirectory: %1\r\nSet Dated: %2")
                      .arg(dir, date ? regionalDateTime(*date) : QStringLiteral("(no set)"));
}
const QString e;

// Moved sets or a moved folder wait on disk under the key in force (the window password, or a
// strong store's key); a set under another must not come in under them (a paste or put-back would
// write them under the wrong key, also at the next start). Why the set at `incoming` cannot come in
// yet, or "".
QString movedItemsRefusal(const AppPaths& paths, const QString& incoming, const QString& head,
                          const QString& setName) {
    if (!hasMovedSets(paths) && !hasMovedFolder(paths))
        return {};
    if (sameStoreKey(paths.appDataDir, incoming))
        return {};
    return msgLines({e, e, e, head, QStringLiteral("Sets Or A Folder You Moved Wait To Be Pasted,"),
                     QStringLiteral("And The %1 Set Uses Another Password:").arg(setName),
                     QStringLiteral("They Would Be Pasted Under The Wrong One."),
                     QStringLiteral("Paste Them First, Then Try Again.")});
}
} // namespace

void Form11::Command4_Click() {
    if (storeBusy_ || unlockThread_)
        return; // a derivation under way: a press meanwhile does nothing
    if (!passwordChange_)
        passwordChange_ = std::make_unique<PasswordChange>(state_, unlock_);
    QLineEdit* box = Picture1->Text4();
    // A strong store's current password opens its key file: a derivation of about half a
    // second, run off this thread.
    if (passwordChange_->mode() == 0 && unlock_.strongStore() &&
        !passwordChange_->nothingTyped(box->text())) {
        box->setReadOnly(true); // what is being checked stays what was typed
        StatusBar1->setPanelText(2, QStringLiteral("Checking..."));
        auto typed = std::make_shared<QString>(secretCopy(box->text()));
        auto opened = std::make_shared<KeyOpen>();
        const QString file = keyFilePath(state_.paths.dataRoot);
        runOffThread([typed, opened, file] { *opened = openStrongKey(file, *typed); },
                     [this, typed, opened] {
                         Picture1->Text4()->setReadOnly(false);
                         StatusBar1->setPanelText(2, QString());
                         const ChangePress outcome =
                             passwordChange_->strongCurrent(*opened, *typed);
                         wipe(*typed);
                         opened->storeKey.wipe();
                         changePressed(outcome);
                     });
        return;
    }
    changePressed(passwordChange_->press(box->text()));
}

void Form11::runOffThread(std::function<void()> work, std::function<void()> then) {
    unlockThread_ = QThread::create(std::move(work));
    unlockThread_->setParent(this);
    connect(unlockThread_, &QThread::finished, this, [this, then = std::move(then)] {
        unlockThread_->deleteLater();
        unlockThread_ = nullptr;
        then();
    });
    unlockThread_->start();
}

void Form11::changePressed(ChangePress outcome) {
    QLineEdit* box = Picture1->Text4();
    // "Enter" hands its presses here while a change is under way.
    ChangePasswordMode = passwordChange_->mode() == 0 ? 0 : 1;
    switch (outcome) {
    case ChangePress::EnterNew:
    case ChangePress::EnterAgain:
    case ChangePress::Refused:
    case ChangePress::Differ:
        // A strong store's key, taken for the change from the locked window, goes with it.
        if (outcome == ChangePress::Differ && !state_.unlocked)
            state_.crypt.forgetStrongStore();
        box->setText(QString());
        box->setFocus();
        return;
    case ChangePress::TooManyWrong:
        close(); // the fifth wrong entry ends the program
        return;
    case ChangePress::NoPasswordFile:
    case ChangePress::Wrong:
    case ChangePress::Failed:
        box->setFocus();
        return;
    case ChangePress::Ready:
        box->setText(QString());
        applyNewPassword();
        return;
    }
}

void Form11::applyNewPassword() {
    // Copies of their own: both are wiped here, while clear() wipes the change's copy and
    // the window password stays in force until the change is done.
    QString newPassword = secretCopy(passwordChange_->newPassword());
    passwordChange_->clear();
    if (state_.crypt.strong()) {
        applyStrongPassword(std::move(newPassword));
        return;
    }
    if (!edit_->settleBeforePasswordChange()) {
        wipe(newPassword);
        state_.messages.ShowMsgWind(MsgStyle::Okay, unableToCreatePasswordMessage(), 0);
        return;
    }
    QString oldPassword = secretCopy(state_.windowPassword);
    QStringList notes;
    bool pending = false;
    const Status done =
        reencryptWithProgress(state_.paths.appDataDir, oldPassword, newPassword, notes, pending);
    if (!done) {
        qWarning("The window password was not changed: %s", qPrintable(done.error()));
        state_.messages.ShowMsgWind(MsgStyle::Okay, unableToCreatePasswordMessage(), 0);
        wipe(oldPassword);
        wipe(newPassword);
        // Decided but not all renamed: the next start finishes the switch to the new password.
        // Otherwise every file still holds the old password, which stays in force.
        if (pending || closeAfterStoreWork_)
            close();
        return;
    }
    state_.windowPassword = secretCopy(newPassword); // newPassword is wiped below
    // What the window holds is under the password in force before, or, when the change was
    // made from the lock after a restore or undo, under the one before that.
    // (A strong store's held texts are under its store key, which a password change keeps.)
    if (!state_.crypt.strong())
        edit_->passwordChanged(heldKeyPassword_.isEmpty() ? oldPassword : heldKeyPassword_,
                               newPassword);
    wipe(heldKeyPassword_);
    heldKeyPassword_.clear();
    // The remembered password follows the change, or the next start's unlock would fail.
    if (state_.settings.NoPasswordPrompt == 1 && secrets_) {
        if (const Status kept = secrets_->store(newPassword); !kept)
            qWarning("The keyring keeps the old window password: %s", qPrintable(kept.error()));
    }
    state_.messages.ShowMsgWind(MsgStyle::Okay, newPasswordInEffectMessage(), 0);
    if (!notes.isEmpty())
        state_.messages.ShowMsgWind(MsgStyle::Okay, damagedRecordsMessage(notes), 0);

    const QString backupDir = state_.settings.BackupDir;
    if (!closeAfterStoreWork_ && backupFileCount(backupDir) > 0 &&
        state_.messages.ShowMsgWind(MsgStyle::YesNoCheck, backupQuestionMessage(), 0) == kMsgYes) {
        QStringList backupNotes;
        bool backupPending = false;
        const Status applied =
            reencryptWithProgress(backupDir, oldPassword, newPassword, backupNotes, backupPending);
        if (!applied)
            qWarning("The back-up files keep the old password: %s", qPrintable(applied.error()));
        state_.messages.ShowMsgWind(MsgStyle::Okay, backupAppliedMessage(applied.ok()), 0);
    }
    wipe(oldPassword);
    wipe(newPassword);
    // The undo set holds the old password.
    if (const Status discarded = discardUndoSet(state_.paths.appDataDir); !discarded)
        qWarning("The undo copies could not be removed: %s", qPrintable(discarded.error()));
    afterUnlock();
    if (closeAfterStoreWork_)
        close();
}

void Form11::applyStrongPassword(QString newPassword) {
    // A new store key under the new password, and every file of the store sealed anew under it,
    // all switched together (cli::rekeyStrongStore, the routine of vellumark-cli passwd). The
    // calibration, the derivation and the files run off this thread with the progress shown;
    // the old store key is read there, and nothing here uses the cipher service meanwhile (the
    // window is locked and busy, and closing waits for the end).
    storeBusy_ = true;
    Picture1->setEnabled(false);
    ListView1->holdReloads(true);
    StatusBar1->setPanelText(2, QStringLiteral("Changing Password..."));
    ProgressBar1->setRange(0, 0); // busy while the new key is made
    ProgressBar1->show();
    struct Work {
        ops::StrongPasswordChange done;
        QString typed;
        ~Work() {
            wipe(typed);
            done.storeKey.wipe();
        }
    };
    auto work = std::make_shared<Work>();
    work->typed = std::move(newPassword);
    Store* store = &state_.store;
    const std::optional<KdfParams> cost = state_.newKeyCost;
    QPointer<QProgressBar> bar = ProgressBar1;
    runOffThread(
        [work, store, cost, bar] {
            work->done = ops::rekeyStrongStore(*store, work->typed, cost ? &*cost : nullptr,
                                               [bar](int done, int total) {
                                                   QMetaObject::invokeMethod(
                                                       bar,
                                                       [bar, done, total] {
                                                           if (bar) {
                                                               bar->setRange(0, total);
                                                               bar->setValue(done);
                                                           }
                                                       },
                                                       Qt::QueuedConnection);
                                               });
        },
        [this, work] {
            ProgressBar1->reset();
            ProgressBar1->hide();
            storeBusy_ = false;
            Picture1->setEnabled(true);
            ListView1->holdReloads(false);
            StatusBar1->setPanelText(2, QString());
            strongPasswordApplied(work->done, work->typed);
        });
}

void Form11::strongPasswordApplied(ops::StrongPasswordChange& done, const QString& newPassword) {
    for (const QString& note : done.notes)
        qWarning("Password change: %s", qPrintable(note));
    if (!done.changed) {
        // Decided but not all switched: the next start finishes it under the new password.
        // Otherwise every file is as it was: the old password stays in force, the window locked.
        qWarning("The window password was not changed: %s", qPrintable(done.error));
        state_.crypt.forgetStrongStore();
        wipe(state_.windowPassword);
        state_.windowPassword.clear();
        if (done.pending) {
            state_.messages.ShowMsgWind(
                MsgStyle::Okay,
                msgLines({e, e, QStringLiteral("The Password Change Was Decided But Not Finished:"),
                          done.error,
                          QStringLiteral("Vellumark Closes; Its Next Start Finishes It."),
                          QStringLiteral("Your New Password Opens It Then.")}),
                0);
            close();
            return;
        }
        state_.messages.ShowMsgWind(
            MsgStyle::Okay,
            msgLines({e, e, QStringLiteral("The Password Was Not Changed:"), done.error}), 0);
        state_.messages.ShowMsgWind(MsgStyle::Okay, unableToCreatePasswordMessage(), 0);
        if (closeAfterStoreWork_)
            close();
        else
            Picture1->Text4()->setFocus();
        return;
    }
    // The window goes on with the new store key; what it holds for pasting follows it when it
    // is under the old one (after a restore of another store it is not: the unlock drops it).
    const bool heldUnderOldKey =
        heldKeyPassword_.isEmpty() || heldStoreId_ == strongStoreId(state_.crypt);
    ModCrypt fresh;
    fresh.setStrongStore(std::move(done.storeKey), done.info);
    if (heldUnderOldKey)
        edit_->storeKeyChanged(state_.crypt, fresh);
    state_.crypt.swapStrongStore(fresh);
    fresh.forgetStrongStore(); // the old key
    if (heldUnderOldKey && !heldKeyPassword_.isEmpty())
        heldStoreId_ = strongStoreId(state_.crypt);
    wipe(state_.windowPassword);
    state_.windowPassword = secretCopy(newPassword);
    if (state_.settings.NoPasswordPrompt == 1 && secrets_) {
        if (const Status kept = secrets_->store(newPassword); !kept)
            qWarning("The keyring keeps the old window password: %s", qPrintable(kept.error()));
    }
    state_.messages.ShowMsgWind(MsgStyle::Okay, newPasswordInEffectMessage(), 0);
    // The undo set holds the old key file. (A back-up set keeps its own key file and opens with
    // the password it was made under.)
    if (const Status discarded = discardUndoSet(state_.paths.appDataDir); !discarded)
        qWarning("The undo copies could not be removed: %s", qPrintable(discarded.error()));
    mnu2BUundo->setVisible(false);
    if (closeAfterStoreWork_) {
        close();
        return;
    }
    unlockDone(UnlockOutcome::Unlocked);
}

Status Form11::reencryptWithProgress(const QString& base, const QString& oldPassword,
                                     const QString& newPassword, QStringList& notes,
                                     bool& pending) {
    const QString journal = switchJournalPath(base);
    StoreReencryption change(base, journal);
    Status s = change.start(state_.crypt, oldPassword, newPassword);
    if (s) {
        // Nothing of the locked window may be pressed meanwhile; closing waits for the end.
        storeBusy_ = true;
        Picture1->setEnabled(false);
        ListView1->holdReloads(true);
        ProgressBar1->setRange(0, change.total());
        ProgressBar1->setValue(0);
        ProgressBar1->show();
        while (s && !change.finished()) {
            s = change.step();
            ProgressBar1->setValue(change.done());
            QCoreApplication::processEvents();
        }
        if (s)
            s = change.commit();
        ProgressBar1->reset();
        ProgressBar1->hide();
        Picture1->setEnabled(true);
        ListView1->holdReloads(false);
        storeBusy_ = false;
    }
    notes = change.notes();
    pending = !s && QFileInfo::exists(journal);
    return s;
}

bool Form11::storeWorkRefusesClose() {
    if (!storeBusy_)
        return false;
    closeAfterStoreWork_ = true;
    return true;
}

void Form11::Command5_Click() {
    QPushButton* button = Picture1->Command5();
    button->setEnabled(false);
    // A "No" leaves the button disabled, as designed: the command is not to be repeated lightly.
    if (state_.messages.ShowMsgWind(MsgStyle::YesNoCheck, deletePasswordWarning(), 0) != kMsgYes)
        return;
    const bool strong = unlock_.strongStore(); // the reset keeps the store's form
    const auto kept = resetWindowPassword(state_, QDateTime::currentDateTime());
    if (!kept) {
        state_.messages.ShowMsgWind(
            MsgStyle::Okay,
            msgLines({QString(), QString(), QString(), QStringLiteral("An Error Occurred"),
                      kept.error(), QStringLiteral("(DelPss-Cmd5)")}),
            0);
        button->setEnabled(true);
        return;
    }
    state_.messages.ShowMsgWind(MsgStyle::Okay, passwordResetMessage(*kept, strong), 0);
    if (state_.settings.CompanionWithMain == 1) {
        closeMainKeyboard();
        WaitMs(1000); // the keyboard closes itself before the program ends
    }
    button->setEnabled(true);
    close();
}

bool Form11::askYes(const QString& text, qint16 flagPos) {
    return state_.messages.suppressed(flagPos) ||
           state_.messages.ShowMsgWind(MsgStyle::YesNoCheck, text, flagPos) == kMsgYes;
}

Commit Form11::runSetWork(const std::function<Commit(const std::function<void(int, int)>&)>& work) {
    // Nothing of the window may write the store while its files are replaced; closing waits.
    storeBusy_ = true;
    centralWidget()->setEnabled(false);
    ProgressBar1->setValue(0);
    ProgressBar1->show();
    const Commit s = work([this](int done, int total) {
        ProgressBar1->setRange(0, total);
        ProgressBar1->setValue(done);
        QCoreApplication::processEvents();
    });
    ProgressBar1->reset();
    ProgressBar1->hide();
    centralWidget()->setEnabled(true);
    storeBusy_ = false;
    return s;
}

void Form11::mnu2BUfiles_Click() {
    if (storeBusy_)
        return;
    const QString dir = state_.settings.BackupDir;
    if (dir.isEmpty() || !QFileInfo(dir).isDir()) {
        state_.messages.ShowMsgWind(
            MsgStyle::Okay,
            msgLines({e, e, e, QStringLiteral("You Can Not Back-Up Files Until You Select "),
                      QStringLiteral(" A Back-Up Directory In The Options Window."), e}),
            0);
        return;
    }
    if (!askYes(aboutSet(msgLines({e, e, QStringLiteral("Do You Want To Back-Up "),
                                   QStringLiteral("Your Current Set Of Links Files?"), e,
                                   QStringLiteral("(if you have a previous back-up set, it will"),
                                   QStringLiteral("be repalced with your current set of files)")}),
                         dir),
                1))
        return;
    QStringList skipped;
    const Commit done = runSetWork([&](const std::function<void(int, int)>& p) {
        return backUpStore(state_.store, dir, p, &skipped);
    });
    if (!done) {
        // The step that failed and the system's reason ("cannot write …: No space left on
        // device"), not a guess at the cause.
        qWarning("Back-up failed: %s", qPrintable(done.error()));
        state_.messages.ShowMsgWind(
            MsgStyle::Okay,
            msgLines({e, e, e, QStringLiteral("An Error Occurred Saving "),
                      QStringLiteral("Your Back-Up Files:"), done.error(),
                      done.unfinished()
                          ? QStringLiteral("The Back-Up Set Was Only Partly Replaced; The Next "
                                           "Back-Up Completes It.")
                          : QStringLiteral("The Back-Up Was Cancelled; The Earlier Back-Up Set "
                                           "Is Unchanged.")}),
            0);
    } else {
        // A folder behind a symbolic link is never copied: the user is told, not left to find
        // it missing after a restore.
        if (!skipped.isEmpty()) {
            QStringList lines = {e, e, QStringLiteral("These Were Left Out Of The Back-Up:")};
            lines << skipped;
            state_.messages.ShowMsgWind(MsgStyle::Okay, lines.join(QStringLiteral("\r\n")), 0);
        }
        if (!state_.messages.suppressed(2))
            state_.messages.ShowMsgWind(
                MsgStyle::OkayCheck,
                aboutSet(msgLines({e, e, e, QStringLiteral("Back-Up Done."), e}), dir), 2);
    }
    if (closeAfterStoreWork_)
        close();
}

void Form11::mnu2BURestore_Click() {
    if (storeBusy_)
        return;
    const QString dir = state_.settings.BackupDir;
    // A back-up cut short between its renames is finished first, or it would look missing.
    QStringList settled;
    if (const Status s = settleBackupSet(dir, settled); !s)
        qWarning("%s", qPrintable(s.error()));
    if (const QString refusal = restoreRefusal(dir); !refusal.isEmpty()) {
        state_.messages.ShowMsgWind(MsgStyle::Okay, refusal, 0);
        return;
    }
    if (const QString refusal = movedItemsRefusal(
            state_.paths, dir, QStringLiteral("Can't Restore Files: "), QStringLiteral("Back-Up"));
        !refusal.isEmpty()) {
        state_.messages.ShowMsgWind(MsgStyle::Okay, refusal, 0);
        return;
    }
    if (!askYes(aboutSet(msgLines({e, e, QStringLiteral("Do You Want To Replace Your Current  Set"),
                                   QStringLiteral("Of Files With Your Back-Up Set? "),
                                   QStringLiteral(" (You Can Undo The Restore "),
                                   QStringLiteral("Until You Close Vellumark)"), e}),
                         dir),
                5))
        return;
    const QString appData = state_.paths.appDataDir;
    // Read before the restore: the set's files are copied, so their times become today's.
    const QString restored = aboutSet(msgLines({e, e, e, QStringLiteral("Restore Done."), e}), dir);
    clearRevealedPassword();
    const Commit done = runSetWork(
        [&](const std::function<void(int, int)>& p) { return restoreStore(state_.store, dir, p); });
    // The undo set exists once the first half is through, also when the second failed.
    mnu2BUundo->setVisible(undoRefusal(appData).isEmpty());
    if (done.unfinished()) {
        settleUnfinished(done);
    } else if (!done) {
        qWarning("Restore failed: %s", qPrintable(done.error()));
        state_.messages.ShowMsgWind(
            MsgStyle::Okay,
            msgLines({e, e, e, QStringLiteral("An Error Occurred Restoring "),
                      QStringLiteral("With Your Back-Up Files:"), done.error(),
                      QStringLiteral("Your Current Files Were Not Changed.")}),
            0);
    } else {
        afterSetReplaced();
        if (state_.unlocked && !state_.messages.suppressed(3))
            state_.messages.ShowMsgWind(MsgStyle::OkayCheck, restored, 3);
    }
    if (closeAfterStoreWork_)
        close();
}

void Form11::mnu2BUundo_Click() {
    if (storeBusy_)
        return;
    const QString appData = state_.paths.appDataDir;
    const QString undoDir = undoDirOf(appData);
    if (!askYes(
            aboutSet(
                msgLines({e, e, e, QStringLiteral("Do You Want To Undo The Restored Links Files"),
                          QStringLiteral("And Replace With Your Previous Set Of Files?"), e}),
                undoDir),
            6))
        return;
    if (const QString refusal = undoRefusal(appData); !refusal.isEmpty()) {
        state_.messages.ShowMsgWind(MsgStyle::Okay, refusal, 0);
        return;
    }
    if (const QString refusal = movedItemsRefusal(
            state_.paths, undoDir, QStringLiteral("Can't Undo Files: "), QStringLiteral("Undo"));
        !refusal.isEmpty()) {
        state_.messages.ShowMsgWind(MsgStyle::Okay, refusal, 0);
        return;
    }
    const QString undone = aboutSet(msgLines({e, e, e, QStringLiteral("Undo Done."), e}), undoDir);
    clearRevealedPassword();
    const Commit done = runSetWork(
        [&](const std::function<void(int, int)>& p) { return undoRestore(state_.store, p); });
    if (done.unfinished()) {
        settleUnfinished(done);
    } else if (!done) {
        qWarning("Undo failed: %s", qPrintable(done.error()));
        state_.messages.ShowMsgWind(MsgStyle::Okay,
                                    msgLines({e, e, e, QStringLiteral("An Error Occurred UnDoing "),
                                              QStringLiteral("The Restored Files"), e}),
                                    0);
    } else {
        mnu2BUundo->setVisible(false);
        afterSetReplaced();
        if (state_.unlocked && !state_.messages.suppressed(4))
            state_.messages.ShowMsgWind(MsgStyle::OkayCheck, undone, 4);
    }
    if (closeAfterStoreWork_)
        close();
}

void Form11::settleUnfinished(const Commit& done) {
    qWarning("Replacement of the store not finished: %s", qPrintable(done.error()));
    const Status settled = state_.store.settle();
    if (settled) {
        afterSetReplaced();
        return;
    }
    state_.messages.ShowMsgWind(
        MsgStyle::Okay,
        msgLines({e, e, QStringLiteral("The Files Were Only Partly Replaced:"), settled.error(),
                  QStringLiteral("Nothing Is Saved Until This Is Finished."),
                  QStringLiteral("Free Space On The Disk, Then Close And Restart Vellumark.")}),
        0);
}

void Form11::afterSetReplaced() {
    const auto record = PasswordRecord::readFile(state_.paths.passwordFile);
    bool opens = false;
    const bool strongSet = unlock_.strongStore();
    if (!state_.crypt.strong() && !strongSet && record && record->has_value()) {
        CryptSession session(state_.crypt);
        opens = (**record).opensWith(state_.crypt, state_.windowPassword);
    }
    // A strong set's key file is sealed anew (new salt and nonce) at every password change, so
    // its bytes say nothing: it is opened with the password in force, as the unlock would open
    // it, and its store key taken. Off this thread (the derivation takes about half a second);
    // the window takes no input meanwhile and a close waits for the end.
    if (strongSet && !state_.windowPassword.isEmpty()) {
        auto password = std::make_shared<QString>(secretCopy(state_.windowPassword));
        auto opened = std::make_shared<KeyOpen>();
        const QString file = keyFilePath(state_.paths.dataRoot);
        storeBusy_ = true;
        QEventLoop wait;
        std::unique_ptr<QThread> worker(QThread::create(
            [password, opened, file] { *opened = openStrongKey(file, *password); }));
        connect(worker.get(), &QThread::finished, &wait, &QEventLoop::quit);
        worker->start();
        wait.exec(QEventLoop::ExcludeUserInputEvents);
        worker->wait();
        storeBusy_ = false;
        const QByteArray before = strongStoreId(state_.crypt);
        // Anything but a sound file that opens is left to the unlock, which names it.
        opens = opened->ok() && unlock_.takeStrongKey(*opened, *password) == KeyFault::None;
        wipe(*password);
        opened->storeKey.wipe();
        if (opens && strongStoreId(state_.crypt) != before)
            edit_->heldUnderAnotherStore();
    }
    if (opens) {
        TreeView1->rebuild();
        return;
    }
    // Lists written under the wrong password would be garbage to the set's own: lock the
    // window and take the restored set's password through the unlock. What the window holds
    // under the password in force follows the new one at that unlock (a second restore before
    // it keeps the first password: that is what the held things are under).
    if (heldKeyPassword_.isEmpty() && !state_.windowPassword.isEmpty()) {
        heldKeyPassword_ = secretCopy(state_.windowPassword);
        heldStoreId_ = strongStoreId(state_.crypt);
    }
    clearRevealedPassword();
    if (enterEdit_)
        enterEdit_->close(); // it would write with no password in force
    state_.store.forgetSecrets();
    state_.unlocked = false;
    ListView1->replaceRows({});
    Picture2->show();
    Picture2->raise();
    Picture1->show();
    Picture1->raise();
    Form_Resize();
    state_.messages.ShowMsgWind(MsgStyle::Okay, restoredSetPasswordMessage(), 0);
    Picture1->Text4()->setFocus();
}

void Form11::discardUndoSetAtClose() {
    if (const Status s = discardUndoSet(state_.paths.appDataDir); !s)
        qWarning("The undo set could not be removed: %s", qPrintable(s.error()));
}

void Form11::setSecretStore(std::unique_ptr<SecretStore> secrets) {
    secrets_ = std::move(secrets);
}

Form4* Form11::optionsWindow() const {
    return options_;
}

void Form11::openOptions(bool about) {
    if (options_)
        return;
    options_ = new Form4(state_, about, this);
    options_->setSecretStore(secrets_.get());
    options_->setOwnSettings(&own_);
    options_->setBrowserName(nav_->defaultBrowserName());
    placeOnAnchorScreen(options_, this);
    connect(options_, &Form4::tipsChanged, this, &Form11::setTips);
    connect(options_, &Form4::tipsChanged, this, [this] {
        if (enterEdit_)
            enterEdit_->setTips();
    });
    connect(options_, &Form4::hideUsernamesChanged, ListView1, &LogonListView::applyHideUsernames);
    connect(options_, &Form4::convertRequested, this,
            [this](bool toStrong) { convertStoreForm(toStrong, false); });
    options_->show();
}

void Form11::convertStoreForm(bool toStrong, bool replace) {
    if (storeBusy_ || unlockThread_ || !state_.unlocked)
        return;
    // Moved sets wait on disk in the present form; converted around them they would be lost.
    if (hasMovedSets(state_.paths) || hasMovedFolder(state_.paths)) {
        state_.messages.ShowMsgWind(
            MsgStyle::Okay,
            msgLines({e, e, QStringLiteral("Sets Or A Folder You Moved Wait To Be Pasted."),
                      QStringLiteral("Paste Them First, Then Convert."),
                      QStringLiteral("Nothing Was Converted.")}),
            0);
        return;
    }
    if (enterEdit_)
        enterEdit_->close(); // it writes with the cipher in force
    clearRevealedPassword();
    // Nothing of the window may read or write the store while its files are replaced; closing
    // waits for the end. The cipher service is read on the worker only.
    storeBusy_ = true;
    centralWidget()->setEnabled(false);
    ListView1->holdReloads(true);
    if (options_)
        options_->setConversionRunning(true);
    ProgressBar1->setRange(0, 0); // busy until the first folder is read
    ProgressBar1->show();
    StatusBar1->setPanelText(2, QStringLiteral("Converting..."));
    struct Work {
        ops::ConvertOutcome outcome;
        KeyOpen opened; // the new key file, opened for the window (to the strong form)
        QString password;
        ~Work() {
            wipe(password);
            opened.storeKey.wipe();
        }
    };
    auto work = std::make_shared<Work>();
    work->password = secretCopy(state_.windowPassword);
    const AppPaths paths = state_.paths;
    Store* store = &state_.store;
    const std::optional<KdfParams> cost = state_.newKeyCost;
    QPointer<QProgressBar> bar = ProgressBar1;
    runOffThread(
        [work, paths, store, cost, toStrong, replace, bar] {
            work->outcome = ops::convertStore(*store, toStrong, replace, cost ? &*cost : nullptr,
                                              [bar](int done, int total) {
                                                  QMetaObject::invokeMethod(
                                                      bar,
                                                      [bar, done, total] {
                                                          if (bar) {
                                                              bar->setRange(0, total);
                                                              bar->setValue(done);
                                                          }
                                                      },
                                                      Qt::QueuedConnection);
                                              });
            // The window goes on with the new store key: the new key file opened as at unlock.
            if (work->outcome.converted && toStrong)
                work->opened = openStrongKey(keyFilePath(paths.dataRoot), work->password);
        },
        [this, work, toStrong] {
            ProgressBar1->reset();
            ProgressBar1->hide();
            StatusBar1->setPanelText(2, QString());
            centralWidget()->setEnabled(true);
            ListView1->holdReloads(false);
            storeBusy_ = false;
            if (options_)
                options_->setConversionRunning(false);
            storeFormConverted(work->outcome, work->opened, toStrong);
        });
}

void Form11::storeFormConverted(const ops::ConvertOutcome& done, KeyOpen& opened, bool toStrong) {
    const QString form = toStrong ? QStringLiteral("Strong") : QStringLiteral("Compatible");
    const QString kept = toStrong ? QStringLiteral("Compatible") : QStringLiteral("Strong");
    if (!done.converted && !done.pending) {
        if (done.unfitRefused) {
            // Named, then nothing is changed unless the user lets those characters go.
            constexpr int kNamed = 12;
            QStringList lines = {QStringLiteral("These Sets Hold Characters The Compatible"),
                                 QStringLiteral("Format Can Not Store:"), e};
            lines << done.unfit.mid(0, kNamed);
            if (done.unfit.size() > kNamed)
                lines << QStringLiteral("(and %1 more)").arg(done.unfit.size() - kNamed);
            lines << e << QStringLiteral("Convert Anyway, Storing Each Such Character As \"?\"?")
                  << QStringLiteral("(No Leaves Every File As It Is)");
            if (!closeAfterStoreWork_ &&
                state_.messages.ShowMsgWind(MsgStyle::YesNo, lines.join(QStringLiteral("\r\n")),
                                            0) == kMsgYes) {
                convertStoreForm(toStrong, true);
                return;
            }
        } else {
            qWarning("The store was not converted: %s", qPrintable(done.error));
            state_.messages.ShowMsgWind(
                MsgStyle::Okay,
                msgLines({e, e, QStringLiteral("An Error Occurred Converting Your Files:"),
                          done.error,
                          QStringLiteral("Nothing Was Converted; The Store Is Still In The"),
                          QStringLiteral("%1 Format.").arg(kept)}),
                0);
        }
        if (closeAfterStoreWork_)
            close();
        return;
    }
    if (done.pending) {
        // Decided but not all switched: the next start finishes it (as the journal says).
        qWarning("The conversion is not finished: %s", qPrintable(done.error));
        state_.messages.ShowMsgWind(
            MsgStyle::Okay,
            msgLines({e, e, QStringLiteral("The Conversion Was Decided But Not Finished:"),
                      done.error, QStringLiteral("Vellumark Closes; Its Next Start Finishes It.")}),
            0);
        close();
        return;
    }
    // The window goes on in the new form: its cipher, and the list read again.
    if (toStrong) {
        if (!opened.ok()) {
            // Converted, but the key could not be taken (no memory for the derivation): the
            // window locks, and the unlock opens the new key file.
            qWarning("The new key file was not opened: %s", qPrintable(opened.error));
            state_.crypt.forgetStrongStore();
            lockWindow();
        } else {
            state_.crypt.setStrongStore(std::move(opened.storeKey), opened.info);
            state_.checkValue = QString(); // a strong store has no check value
        }
    } else {
        state_.crypt.forgetStrongStore();
        state_.checkValue = kDefaultCheckValue;
    }
    // Copies held for pasting are in the old form.
    edit_->heldUnderAnotherStore(QStringLiteral("The Files Were Converted To Another Format,"));
    // The undo copies are in the old form; an undo would mix the two.
    if (const Status discarded = discardUndoSet(state_.paths.appDataDir); !discarded)
        qWarning("The undo copies could not be removed: %s", qPrintable(discarded.error()));
    mnu2BUundo->setVisible(false);
    if (state_.unlocked)
        TreeView1->rebuild(TreeView1->selectedFolder());
    if (options_)
        options_->showStoreForm();
    state_.messages.ShowMsgWind(
        MsgStyle::Okay,
        msgLines({e, e, QStringLiteral("Your Files Were Converted To The %1 Format:").arg(form),
                  QStringLiteral("%1 Set(s) In %2 Links File(s).").arg(done.sets).arg(done.folders),
                  toStrong ? QStringLiteral("The Windows Program Can Not Read Them Now.")
                           : QStringLiteral("The Windows Program Can Read Them Now.")}),
        0);
    if (closeAfterStoreWork_)
        close();
}

} // namespace vqx
