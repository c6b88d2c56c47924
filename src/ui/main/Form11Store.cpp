// The main window's whole-store commands: changing and resetting the window password.

#include "ui/main/Form11.h"

#include "app/AppState.h"
#include "app/FileIo.h"
#include "backup/FileSets.h"
#include "backup/PasswordChange.h"
#include "backup/Reencrypt.h"
#include "crypto/Ansi.h"
#include "ui/main/PasswordPanel.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

namespace vqx {

void Form11::Command4_Click() {
    if (storeBusy_)
        return;
    if (!passwordChange_)
        passwordChange_ = std::make_unique<PasswordChange>(state_, unlock_);
    QLineEdit* box = Picture1->Text4();
    const ChangePress outcome = passwordChange_->press(box->text());
    // "Enter" hands its presses here while a change is under way.
    ChangePasswordMode = passwordChange_->mode() == 0 ? 0 : 1;
    switch (outcome) {
    case ChangePress::EnterNew:
    case ChangePress::EnterAgain:
    case ChangePress::Refused:
    case ChangePress::Differ:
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
    QString oldPassword = state_.windowPassword;
    QString newPassword = passwordChange_->newPassword();
    passwordChange_->clear();
    QStringList notes;
    bool pending = false;
    const Status done =
        reencryptWithProgress(state_.paths.appDataDir, oldPassword, newPassword, notes, pending);
    if (!done) {
        qWarning("The window password was not changed: %s", qPrintable(done.error()));
        state_.messages.ShowMsgWind(1, unableToCreatePasswordMessage(), 0);
        wipe(oldPassword);
        wipe(newPassword);
        // Decided but not all renamed: the next start finishes the switch to the new password.
        // Otherwise every file still holds the old password, which stays in force.
        if (pending || closeAfterStoreWork_)
            close();
        return;
    }
    state_.windowPassword = newPassword;
    state_.messages.ShowMsgWind(1, newPasswordInEffectMessage(), 0);
    if (!notes.isEmpty())
        state_.messages.ShowMsgWind(1, damagedRecordsMessage(notes), 0);

    const QString backupDir = state_.settings.BackupDir;
    if (!closeAfterStoreWork_ && backupFileCount(backupDir) > 0 &&
        state_.messages.ShowMsgWind(4, backupQuestionMessage(), 0) == kMsgYes) {
        QStringList backupNotes;
        bool backupPending = false;
        const Status applied =
            reencryptWithProgress(backupDir, oldPassword, newPassword, backupNotes, backupPending);
        if (!applied)
            qWarning("The back-up files keep the old password: %s", qPrintable(applied.error()));
        state_.messages.ShowMsgWind(1, backupAppliedMessage(applied.ok()), 0);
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
    if (state_.messages.ShowMsgWind(4, deletePasswordWarning(), 0) != kMsgYes)
        return;
    const auto kept = resetWindowPassword(state_, QDateTime::currentDateTime());
    if (!kept) {
        state_.messages.ShowMsgWind(
            1,
            msgLines({QString(), QString(), QString(), QStringLiteral("An Error Occurred"),
                      kept.error(), QStringLiteral("(DelPss-Cmd5)")}),
            0);
        button->setEnabled(true);
        return;
    }
    state_.messages.ShowMsgWind(1, passwordResetMessage(*kept), 0);
    button->setEnabled(true);
    close();
}

} // namespace vqx
