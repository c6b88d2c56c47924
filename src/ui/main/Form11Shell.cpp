// The main window's shell: the clock panel, the tray icon and its menu, Help and the release
// page, the find bar, and captions that fit their controls.

#include "ui/main/Form11.h"

#include "app/AppState.h"
#include "app/OpenInBrowser.h"
#include "base/Clock.h"
#include "base/Module1.h"
#include "platform/Twips.h"
#include "store/SetFinder.h"
#include "ui/main/FindBar.h"
#include "ui/main/FitCaption.h"
#include "ui/main/PasswordPanel.h"
#include "ui/main/StatusBar.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QSystemTrayIcon>
#include <QUrl>

#include <algorithm>

namespace vqx {

namespace {
const SystemClock kSystemClock;
constexpr double kFindBarHeight = 3300; // twips, or the list's height when that is less
} // namespace

void Form11::buildShell() {
    clock_ = &kSystemClock;
    connect(StatusBar1, &StatusBar::panelDoubleClicked, this, &Form11::StatusBar1_DblClick);
    connect(StatusBar1, &StatusBar::rightClicked, this, &Form11::StatusBar1_RightClick);

    // The find bar is made the first time it opens.
    auto* find = new QShortcut(QKeySequence::Find, this);
    find->setContext(Qt::WindowShortcut);
    connect(find, &QShortcut::activated, this, &Form11::openFindBar);
}

// ---- clock -----------------------------------------------------------------------------------

void Form11::setClock(const Clock* clock) {
    clock_ = clock ? clock : &kSystemClock;
    lastInput_ = clock_->now();
}

void Form11::showClock() {
    const Settings& s = state_.settings;
    const QString text = clockText(s.ClockOff, s.ClockMode, clock_->now());
    StatusBar1->setPanelText(3, text);
    if (StatusBar1->textWidth(text) > StatusBar1->panelWidth(3))
        Form_Resize(); // the clock panel grows to it
}

void Form11::Timer3_Timer() {
    showConnectionState();
    showClock();
    lockIfIdle();
}

void Form11::StatusBar1_DblClick(int panel) {
    if (panel != 3)
        return;
    state_.settings.ClockOff = toggledClockOff(state_.settings.ClockOff);
    showClock();
}

void Form11::StatusBar1_RightClick() {
    state_.settings.ClockMode = nextClockMode(state_.settings.ClockMode);
    showClock();
}

// ---- Help and the release page ---------------------------------------------------------------

void Form11::openUrl(const QString& address, const QString& failureTag) {
    const auto opener =
        urlOpener_ ? urlOpener_ : std::function<bool(const QUrl&)>(&QDesktopServices::openUrl);
    if (OpenInBrowser(address, state_.settings.BrowserPath, opener))
        return;
    state_.messages.ShowMsgWind(
        MsgStyle::Okay,
        msgLines({QString(), QString(), QString(), QStringLiteral("   Unable To Open:"), address,
                  failureTag}),
        0);
}

void Form11::mnu2Help_Click() {
    const QString& help = state_.paths.helpPath;
    if (FileMissing(help) != 0) {
        state_.messages.ShowMsgWind(
            MsgStyle::Okay,
            msgLines({QString(), QString(), QString(), QStringLiteral("   Help File Not Found:"),
                      help, QStringLiteral("(Help).")}),
            0);
        return;
    }
    openUrl(helpPageUrl(help).toString(QUrl::FullyEncoded), QStringLiteral("(Help)."));
}

void Form11::mnu2SecuUpdates_Click() {
    openUrl(updatesPageAddress(), QStringLiteral("(SecuUpdates)."));
}

// ---- tray ------------------------------------------------------------------------------------

void Form11::installTrayIcon() {
    if (tray_)
        return;
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        // Said once: this run closes from the title bar like any other.
        state_.messages.ShowMsgWind(
            MsgStyle::Okay,
            msgLines({QString(), QString(), QString(),
                      QStringLiteral("   The Desktop Has No System Tray."),
                      QStringLiteral("   The Tray Icon Is Not Shown This Time; Closing This "
                                     "Window Ends The Program."),
                      QStringLiteral("(TrayIcon).")}),
            0);
        return;
    }
    trayMenu_ = new QMenu(this);
    trayMenu_->setObjectName(QStringLiteral("TrayIconMenu"));
    QAction* open = trayMenu_->addAction(QStringLiteral("Open"));
    open->setObjectName(QStringLiteral("mnuTrayIcoShow"));
    connect(open, &QAction::triggered, this, &Form11::mnuTrayIcoShow_Click);
    QAction* exit = trayMenu_->addAction(QStringLiteral("Close"));
    exit->setObjectName(QStringLiteral("mnuTrayIcoExit"));
    connect(exit, &QAction::triggered, this, &Form11::mnuTrayIcoExit_Click);
    QAction* hideMenu = trayMenu_->addAction(QStringLiteral("Hide Menu"));
    hideMenu->setObjectName(QStringLiteral("mnuTrayHideMenu")); // closes the menu, nothing more
    trayMenu_->setDefaultAction(open);

    ensureWindowIcon();
    tray_ = new QSystemTrayIcon(windowIcon(), this);
    tray_->setObjectName(QStringLiteral("TrayIcon"));
    tray_->setToolTip(QStringLiteral(" Vellumark QX "));
    tray_->setContextMenu(trayMenu_);
    connect(tray_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) { trayIconActivated(int(reason)); });
    tray_->show();
    // Hidden in the tray the window is not closed: a message window closing meanwhile must not
    // end the program as the last window. The unload ends it instead (quitAfterUnload).
    QGuiApplication::setQuitOnLastWindowClosed(false);
    quitAfterUnload_ = true;
}

void Form11::removeTrayIcon() {
    if (!tray_)
        return;
    tray_->hide();
    delete tray_;
    tray_ = nullptr;
}

void Form11::trayIconActivated(int reason) {
    // A left click shows the hidden window and hides the shown one; the right button opens
    // the menu (the tray does that itself).
    if (reason != QSystemTrayIcon::Trigger)
        return;
    if (isVisible()) {
        lockWindow();
        hide();
    } else
        mnuTrayIcoShow_Click();
}

void Form11::mnuTrayIcoShow_Click() {
    show();
    setWindowState(windowState() & ~Qt::WindowMinimized);
    raise();
    activateWindow();
    if (!state_.unlocked && Picture1->isVisible())
        Picture1->Text4()->setFocus(); // the unlock
}

void Form11::mnuTrayIcoExit_Click() {
    close(); // the normal closing, which ends the program
}

bool Form11::closeHidesWindow(const QCloseEvent* event) const {
    // Only the title bar's close (the window system's request) hides the window; Escape, the
    // menu's "Close" and the program's own closing end it.
    return state_.TrayIcon == 1 && tray_ && event->spontaneous();
}

// ---- find bar --------------------------------------------------------------------------------

void Form11::openFindBar() {
    if (!state_.unlocked)
        return;
    if (ListShown == 0) {
        showListView(true);
        Form_Resize();
    }
    SetFinder sets = SetFinder::load(state_.paths.dataRoot, state_.crypt, state_.windowPassword);
    if (!sets.problems().isEmpty())
        StatusBar1->setPanelText(2, QStringLiteral("Find: some folders could not be read"));
    if (!findBar_) {
        findBar_ = new FindBar(centralWidget());
        connect(findBar_, &FindBar::chosen, this, &Form11::findBarChosen);
    }
    placeFindBar();
    findBar_->open(std::move(sets), state_.settings.HideUsernames == 1);
}

void Form11::placeFindBar() {
    const TwipRect list = rectOf(ListView1);
    place(findBar_, {list.left, list.top, list.width, std::min(list.height, kFindBarHeight)});
}

void Form11::findBarChosen(const QString& folder, int row) {
    if (ListView1->folderDir() != folder)
        TreeView1->rebuild(folder); // selects the folder and loads its list
    if (ListView1->folderDir() != folder)
        return; // the folder went since the bar was opened
    ListView1->selectRows({row});
    ListView1->setFocus();
}

// ---- captions --------------------------------------------------------------------------------

void Form11::fitCaptions() {
    for (QWidget* w : std::initializer_list<QWidget*>{Command6,
                                                      Command7,
                                                      Label1,
                                                      Label2,
                                                      Check2,
                                                      Check1,
                                                      Check4,
                                                      Check6,
                                                      Check5,
                                                      Picture1->Command3(),
                                                      Picture1->Command4(),
                                                      Picture1->Command5(),
                                                      Picture1->Check3(),
                                                      Command1,
                                                      Command11,
                                                      Command10[0],
                                                      Command10[1],
                                                      Command9,
                                                      Command2,
                                                      Command8})
        fitCaption(w);
}

} // namespace vqx
