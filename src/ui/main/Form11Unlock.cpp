// The main window's password panel: unlock, first activation, showing the typed password.

#include "ui/main/Form11.h"

#include "app/AppState.h"
#include "app/Startup.h"
#include "base/Clock.h"
#include "browser/EmbeddedBrowser.h"
#include "crypto/Ansi.h"
#include "crypto/StrongKey.h"
#include "platform/SecretStore.h"
#include "platform/Topmost.h"
#include "store/FolderList.h"
#include "ui/main/Form11Edit.h"
#include "ui/main/PasswordPanel.h"
#include "ui/main/StatusBar.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <unistd.h>

namespace vqx {

namespace {

// The engine ends the whole process when it starts as root with its sandbox on; ahead of a page
// the user asked for it is never started then.
bool engineEndsTheProgram() {
    return ::geteuid() == 0 &&
           qEnvironmentVariable("QTWEBENGINE_DISABLE_SANDBOX") != QLatin1String("1") &&
           !qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS")
                .contains(QLatin1String("--no-sandbox"));
}

} // namespace

void Form11::Form_Activate() {
    if (activated_)
        return;
    activated_ = true;

    // A stored outer size included the frame; the frame is known now.
    if (fixFrameOnActivate_ && windowHandle()) {
        fixFrameOnActivate_ = false;
        const QMargins frame = windowHandle()->frameMargins();
        if (!frame.isNull())
            resize(width() - frame.left() - frame.right(), height() - frame.top() - frame.bottom());
    }

    SetOnTop(this, state_.settings.OnTop);
    if (state_.TrayIcon == 1)
        installTrayIcon();
    applyListFont();
    if (QAction* medium = textSizeMenu_->findChild<QAction*>(QStringLiteral("mnu3Medium")))
        medium->setChecked(true);

    if (state_.unlocked)
        return;
    switch (firstActivationChoice(state_)) {
    case FirstActivation::DefaultHint:
        Picture1->showDefaultHint(true);
        break;
    case FirstActivation::OtherImage:
        Picture1->showDefaultHint(false);
        break;
    case FirstActivation::AutoUnlock: {
        // The password comes from the desktop keyring; when it cannot be read the user is
        // asked for it as usual.
        Result<QString> kept =
            secrets_ ? secrets_->read() : Result<QString>::failure(QStringLiteral("no keyring"));
        if (!kept) {
            qWarning("The remembered password could not be read from the desktop keyring: %s",
                     qPrintable(kept.error()));
            Picture1->showDefaultHint(false);
            break;
        }
        QString password = std::move(kept).value();
        // The box gets a copy of its own (setText would share the buffer wiped next).
        Picture1->Text4()->setText(secretCopy(password));
        wipe(password);
        Command3_Click();
        break;
    }
    }
    if (!state_.unlocked && Picture1->isVisible())
        Picture1->Text4()->setFocus();
    // The keyboard comes with the locked window when the password is asked for.
    if (!state_.unlocked && state_.settings.NoPasswordPrompt == 0 &&
        state_.settings.CompanionWithMain == 1)
        Check3_Click(true);
}

void Form11::Command3_Click() {
    if (ChangePasswordMode == 1) {
        Command4_Click();
        return;
    }
    if (state_.unlocked || unlockThread_)
        return; // an unlock under way: the key derivation is not started twice
    if (unlock_.strongStore()) {
        startStrongUnlock();
        return;
    }
    QPushButton* enter = Picture1->Command3();
    enter->setEnabled(false); // a second press during the check does nothing
    const UnlockOutcome outcome = unlock_.tryPassword(Picture1->Text4()->text());
    enter->setEnabled(true);
    unlockDone(outcome);
}

void Form11::startStrongUnlock() {
    QPushButton* enter = Picture1->Command3();
    QLineEdit* box = Picture1->Text4();
    enter->setEnabled(false);
    box->setReadOnly(true); // what is being checked stays what was typed
    StatusBar1->setPanelText(2, QStringLiteral("Unlocking..."));
    // One copy shared by the worker and this thread, wiped here once the worker is done.
    auto typed = std::make_shared<QString>(secretCopy(box->text()));
    auto opened = std::make_shared<KeyOpen>();
    const QString file = keyFilePath(state_.paths.dataRoot);
    unlockThread_ =
        QThread::create([typed, opened, file] { *opened = openStrongKey(file, *typed); });
    unlockThread_->setParent(this);
    connect(unlockThread_, &QThread::finished, this, [this, typed, opened] {
        unlockThread_->deleteLater();
        unlockThread_ = nullptr;
        Picture1->Command3()->setEnabled(true);
        Picture1->Text4()->setReadOnly(false);
        StatusBar1->setPanelText(2, QString());
        const UnlockOutcome outcome =
            state_.unlocked ? UnlockOutcome::Failed : unlock_.finishStrong(*opened, *typed);
        wipe(*typed);
        opened->storeKey.wipe();
        unlockDone(outcome);
    });
    unlockThread_->start();
}

void Form11::stopStrongUnlock() {
    if (!unlockThread_)
        return;
    disconnect(unlockThread_, nullptr, this, nullptr); // its result is dropped unread
    unlockThread_->wait();
    delete unlockThread_;
    unlockThread_ = nullptr;
}

void Form11::unlockDone(UnlockOutcome outcome) {
    switch (outcome) {
    case UnlockOutcome::Unlocked:
        if (!heldKeyPassword_.isEmpty()) {
            // A restore or undo brought in a set under this password: what the window holds
            // follows it before anything can be pasted. Under a compatible store's key it
            // follows the password; under a strong store's it stays while the store key is
            // the same, and cannot follow another store key or form.
            const QByteArray nowId = strongStoreId(state_.crypt);
            if (heldStoreId_.isEmpty() && nowId.isEmpty())
                edit_->passwordChanged(heldKeyPassword_, state_.windowPassword);
            else if (heldStoreId_ != nowId)
                edit_->heldUnderAnotherStore();
            wipe(heldKeyPassword_);
            heldKeyPassword_.clear();
            heldStoreId_.clear();
        }
        afterUnlock();
        edit_->putBackAfterUnlock();
        break;
    case UnlockOutcome::TooManyWrong:
        close(); // the fifth wrong entry ends the program
        break;
    case UnlockOutcome::WrongPassword:
        Picture1->Text4()->clear(); // the next try starts clean
        Picture1->Text4()->setFocus();
        break;
    case UnlockOutcome::Refused:
    case UnlockOutcome::Failed:
        Picture1->Text4()->setFocus();
        break;
    }
}

void Form11::afterUnlock() {
    // The typed password leaves the box (setText also drops the box's undo history).
    Picture1->Text4()->setText(QString());
    TreeView1->rebuild(lockedFolder_); // and with it that folder's list (the root's at first)
    Picture2->hide();
    Picture1->hide();
    state_.unlocked = true;
    mnu2Lock->setEnabled(true);
    lastInput_ = clock_->now();
    closeMainKeyboard(); // its work, typing the window password, is done
    Form_Resize();       // the cover now belongs over the list area
    ListView1->setFocus();
    if (preloadBrowser_)
        QTimer::singleShot(kBrowserPreloadDelayMs, this, &Form11::preloadIdleBrowser);
}

void Form11::preloadIdleBrowser() {
    // Only while nothing else wants it: a logon started in between makes the browser itself,
    // and a browser that failed to load is reported when a page is asked for.
    if (!state_.unlocked || state_.NavBusy != 0 || state_.settings.LocalBrowser != 1 ||
        localBrowser_ || browserFactory_ || browser_ || browserLoadFailed_ ||
        engineEndsTheProgram())
        return;
    if (!internalBrowser(false))
        return;
    // The engine in a later turn of the loop, so that the window answers in between the two
    // pieces of work.
    QTimer::singleShot(0, this, [this] {
        if (browser_ && !browser_->created() && state_.NavBusy == 0)
            browser_->warmUp();
    });
}

void Form11::Command3_RightPress() {
    const Settings& s = state_.settings;
    Picture1->setMasked(!Picture1->masked(), s.fontName, s.fontSize, s.fontBold != 0);
}

void Form11::Image1_DblClick() {
    Picture1->Text4()->setText(state_.defaultPassword);
}

} // namespace vqx
