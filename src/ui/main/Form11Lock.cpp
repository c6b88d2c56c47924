// Locking the main window again: by the menu and Ctrl+L, after idle minutes, when the desktop
// session locks and when the window hides to the tray.

#include "ui/dialogs/Form4.h"
#include "ui/dialogs/FrmAddPage.h"
#include "ui/dialogs/FrmEnterEdit.h"
#include "ui/main/Form11.h"

#include "app/AppState.h"
#include "base/Clock.h"
#include "crypto/Ansi.h"
#include "platform/SecretClipboard.h"
#include "platform/SessionLockWatch.h"
#include "ui/main/FindBar.h"
#include "ui/main/PasswordPanel.h"
#include "ui/main/StatusBar.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>

namespace vqx {

namespace {

// Notes every key and mouse input of the application (the idle lock's measure).
class InputWatch : public QObject {
public:
    InputWatch(std::function<void()> seen, QObject* parent)
        : QObject(parent), seen_(std::move(seen)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove:
        case QEvent::Wheel:
            seen_();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> seen_;
};

} // namespace

void Form11::buildLock() {
    own_ = OwnSettings::readFile(ownSettingsPath(state_.paths.appDataDir));
    mnu2Lock = new QAction(QStringLiteral("Lock"), this);
    mnu2Lock->setObjectName(QStringLiteral("mnu2Lock"));
    mnu2Lock->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    mnu2Lock->setShortcutContext(Qt::WindowShortcut);
    mnu2Lock->setEnabled(false); // while unlocked
    addAction(mnu2Lock);         // the shortcut works without the menu
    mainMenu_->insertAction(mainMenu_->actions().value(0), mnu2Lock);
    mainMenu_->insertSeparator(mainMenu_->actions().value(1));
    connect(mnu2Lock, &QAction::triggered, this, &Form11::mnu2Lock_Click);
    qApp->installEventFilter(new InputWatch([this] { noteInput(); }, this));
    lastInput_ = clock_->now();
}

void Form11::noteInput() {
    lastInput_ = clock_->now();
}

void Form11::lockIfIdle() {
    const int minutes = own_.IdleLockMinutes;
    if (!state_.unlocked || minutes <= 0)
        return;
    const QDateTime now = clock_->now();
    if (lastInput_.isValid() && lastInput_.secsTo(now) >= qint64(minutes) * 60)
        lockWindow();
}

void Form11::watchSessionLock(SessionLockWatch* watch) {
    connect(watch, &SessionLockWatch::sessionLocked, this, &Form11::lockWindow);
}

void Form11::mnu2Lock_Click() {
    lockWindow();
}

void Form11::lockWindow() {
    if (!state_.unlocked || storeBusy_)
        return;
    lockedFolder_ = TreeView1->selectedFolder();
    // Windows that show or edit sets close first (their closing rules run while the
    // password is still in force).
    if (enterEdit_)
        enterEdit_->close();
    if (addPage_)
        addPage_->close();
    if (options_)
        options_->Command2_Click(); // Cancel: nothing pending is saved
    if (findBar_)
        findBar_->closeBar();
    clearRevealedPassword();
    StatusBar1->setPanelText(2, QString()); // what was copied, found, ...
    clipboard_->clearNow();
    if (ListShown == 0)
        showListView(true);
    ListView1->replaceRows({});
    TreeView1->clear();
    state_.unlocked = false;
    state_.store.forgetSecrets(); // the store is reached again only by a new unlock
    mnu2Lock->setEnabled(false);
    Picture1->Text4()->clear();
    Picture2->show();
    Picture2->raise();
    Picture1->show();
    Picture1->raise();
    Form_Resize();
    if (isVisible())
        Picture1->Text4()->setFocus();
}

} // namespace vqx
