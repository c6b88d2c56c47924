#pragma once

#include "app/FormLayout.h"
#include "app/OwnSettings.h"
#include "app/Unlock.h"
#include "fs/Result.h"
#include "logon/BrowserSelection.h"
#include "logon/Capture.h"
#include "logon/NavController.h"
#include "ui/main/FolderTreeView.h"
#include "ui/main/LogonListView.h"

#include <QDateTime>
#include <QMainWindow>
#include <QPointer>

#include <array>
#include <deque>
#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QSystemTrayIcon;
class QTimer;
class QUrl;

namespace vqx {

struct AppState;
class BannerPicture;
class BidiBrowser;
class Clock;
class FindBar;
class EditCommands;
class EmbeddedBrowser;
class KeyboardRelay;
class LocalBrowser;
class MainWindowBrowser;
class Form4;
class FrmEnterEdit;
class FrmAddPage;
class PasswordChange;
struct KeyOpen;
namespace ops {
struct ConvertOutcome;
}
enum class ChangePress;
class PasswordPanel;
class RemoteBrowser;
class SecretClipboard;
class SecretStore;
class SessionLockWatch;
class StatusBar;
class TransferWindow;

// Date and time in the user's regional short date and long time (without zone).
QString regionalDateTime(const QDateTime& t);

// The main window. Its regions are placed by the layout arithmetic in twips (FormLayout), not by
// Qt layouts: the banner, the top bar, the folder tree and the list with the splitter between
// them, the browser panel that takes the list's place in the browser view, the cover, the
// password panel shown while the store is locked, the bottom row of check boxes and the status
// bar. It opens locked.
class Form11 : public QMainWindow {
    Q_OBJECT
public:
    explicit Form11(AppState& state, QWidget* parent = nullptr);
    ~Form11() override;

    // The first activation of the run: topmost setting, password hint or automatic unlock,
    // fonts, focus to the password box. Later activations do nothing.
    void Form_Activate();

    // Handlers (public so the window's tests can drive them as the user would).
    void Command3_Click();      // "Enter": unlock
    void Command3_RightPress(); // show or hide the typed password
    void Image1_DblClick();
    void Image3_Click();   // cover toggle
    void Image4_Click();   // the picture on the cover
    void Label1_Click();   // list view <-> browser view
    void Command2_Click(); // "Close": back to the list view
    void Command6_Click(); // the main menu
    void Command8_Click(); // the text-size menu
    void mnu2LvView_Click();
    void mnu2Font_Click();
    // Navigate-and-enter from the list (Form11Logon.cpp).
    void ListView1_Click();    // navigates only with the one-click option ("Click")
    void ListView1_DblClick(); // navigates only without it
    void mnu1NavTo_Click();
    void mnu1CancelAutoNav_Click();
    // Capturing a new logon page (Form11Capture.cpp).
    void Command7_Click(); // "== Add  New  Logon  Page =="
    void mnu1AddNewListItem_Click();
    // The add-page window while a capture shows it, else null.
    FrmAddPage* addPageWindow() const;
    Capture& capture() const { return *capture_; }
    // Changing and resetting the window password (Form11Store.cpp).
    void Command4_Click(); // "Change Password"
    void Command5_Click(); // "Delete Password"
    // Back-up, restore and undo of the whole store (Form11Store.cpp).
    void mnu2BUfiles_Click();
    void mnu2BURestore_Click();
    void mnu2BUundo_Click();
    // Import and export in the command-line tool's formats (Form11Transfer.cpp): the file
    // chosen (a file dialog unless replaced), the work on a worker thread, the report in a
    // window of its own. Import goes into the folder shown; export takes the whole store.
    void mnu2Import_Click();
    void mnu2Export_Click();
    struct ExportChoice {
        QString path;
        QString format; // as the command-line tool names it ("chrome", "json", ...)
    };
    void setImportChooser(std::function<QString()> c) { importChooser_ = std::move(c); }
    void setExportChooser(std::function<ExportChoice()> c) { exportChooser_ = std::move(c); }
    // The import or export window while open, else null.
    TransferWindow* transferWindow() const;
    // The status bar and its clock (Form11Shell.cpp). The clock panel takes its time from the
    // clock given (the system's by default); the timer's tick can be run at once.
    void setClock(const Clock* clock);
    void Timer3_Timer();
    void StatusBar1_DblClick(int panel); // on the clock panel: clock on/off
    void StatusBar1_RightClick();        // the next clock mode
    // Help and the release page; addresses go to the custom browser or to `opener` (the
    // desktop's default handler unless set).
    void setUrlOpener(std::function<bool(const QUrl&)> opener) { urlOpener_ = std::move(opener); }
    void mnu2Help_Click();
    void mnu2SecuUpdates_Click();
    // Tray mode (runs started with the tray option): the icon and its menu exist from the first
    // activation; without a tray on the desktop they stay null and the title-bar close ends
    // the program.
    QSystemTrayIcon* trayIcon() const { return tray_; }
    QMenu* trayMenu() const { return trayMenu_; }
    void mnuTrayIcoShow_Click(); // "Open"
    void mnuTrayIcoExit_Click(); // "Close"
    // Ctrl+F: the find bar over the list, across all folders (only while unlocked).
    void openFindBar();
    FindBar* findBar() const { return findBar_; }
    // The on-screen keyboard (Form11Keyboard.cpp): the password panel's check box starts it
    // once while ticked and closes it when unticked; the menu item shows the free keyboard.
    void Check3_Click(bool ticked);
    void mnu2VirtualKeys_Click();
    // The relay through which the keyboard types into the browser page; made at the end of
    // start-up, removed when the window closes. Empty path: the user's default socket.
    Status startKeyboardRelay(const QString& socketPath = QString());
    KeyboardRelay* keyboardRelay() const { return relay_.get(); }
    // A message of the keyboard arrives in the relay box (still substituted).
    void relayText(const QString& text);
    // The hidden typing box: its text changes to `text` (the box's change handler runs).
    void setText3(const QString& text);
    // The options window in settings or about mode; nothing while one is open.
    void openOptions(bool about);
    Form4* optionsWindow() const;
    // The Enter/Edit window (Form11EnterEdit.cpp): opened from the main menu, or by the list
    // menu with the current set loaded; null while closed.
    void mnu2EnterItems_Click();
    void mnu1LoadTextBoxes_Click();
    FrmEnterEdit* enterEditWindow() const;
    // Locking (Form11Lock.cpp): the list, the tree and any revealed password go, our clipboard
    // copies are wiped, the windows that show sets close and the window password is forgotten;
    // the unlock brings back the folder that was selected. Nothing happens while locked or
    // while a re-encryption runs. Also after the idle minutes of the option (the clock's
    // time since the last key or mouse input, looked at on the clock tick), when the desktop
    // session locks and when the window hides to the tray.
    void mnu2Lock_Click();
    void lockWindow();
    // The session's lock signals; the program watches the desktop's, tests their own bus.
    void watchSessionLock(SessionLockWatch* watch);
    // The settings of this program's own file (idle minutes, password generator).
    OwnSettings& ownSettings() { return own_; }
    // Where the remembered window password is kept (the desktop keyring in the program);
    // without one the option to remember it is refused. Set before the window is shown.
    void setSecretStore(std::unique_ptr<SecretStore> secrets);

    // The internal browser. Whoever owns the real one sets it, or supplies a factory that is
    // called the first time a navigation needs a browser (so start-up stays light); either
    // result stays owned by its maker. Its view goes into browserHost().
    void setLocalBrowser(LocalBrowser* browser) { localBrowser_ = browser; }
    // After an unlock, with the internal browser chosen, its engine is made (and its blank
    // page loaded) while the window is idle, so that the first sign-in does not wait for the
    // engine. Off unless the program turns it on; start-up never pays for it.
    void setPreloadBrowser(bool on) { preloadBrowser_ = on; }
    static constexpr int kBrowserPreloadDelayMs = 200;
    void setLocalBrowserFactory(std::function<LocalBrowser*()> factory) {
        browserFactory_ = std::move(factory);
    }
    QWidget* browserHost() const { return WebBrowser1; }
    // The logon controller; the browser reports its page's load-finished to it.
    NavController& navController() const { return *nav_; }

    // The desktop browser the program drives when "Local" is not ticked.
    RemoteBrowser* remoteBrowser() const { return remote_; }
    BidiBrowser* firefoxBrowser() const { return firefox_; }
    // Picking the desktop browser window for a capture (Timer4): a capture starts it while it
    // waits for the user and stops it when it ends; it only runs while "Local" is unticked.
    void startBrowserSelection();
    void stopBrowserSelection();
    const BrowserSelection& browserSelection() const { return selection_; }
    const QTimer* timer4() const { return Timer4; }
    void Timer4_Timer();
    // The add-page window of a waiting capture goes beside the desktop browser window the user
    // picked, once for every new pick: the user fills the page there.
    void addPageFollowPick();

    // The browser panel's toolbar.
    void Command9_Click();           // "Go": the address in the address box
    void Command10_Click(int index); // 0 back, 1 forward
    void Command11_Click();          // "Refresh"

    LogonListView* listView() const { return ListView1; }
    FolderTreeView* treeView() const { return TreeView1; }
    // Reordering, copy, move, paste and delete of sets and folders (Form11Edit.cpp).
    EditCommands* editCommands() const { return edit_; }
    QMenu* mainMenu() const { return mainMenu_; }
    QMenu* textSizeMenu() const { return textSizeMenu_; }
    qint16 listShown() const { return ListShown; }
    double leftPaneWidth() const { return leftPaneWidth_; }
    const Unlock& unlock() const { return unlock_; }
    // Values copied from the list; its interval is also how long a revealed password stays.
    SecretClipboard* clipboard() const { return clipboard_; }

    // Takes a password shown by "&View Password (below)" off status panel 2 (wiped), if it is
    // still there. Runs when the clipboard's interval has passed, when another folder is chosen,
    // when the list is covered or left for the browser view, and when the window is minimised,
    // hidden or closed; whatever locks the window again must call it too.
    void clearRevealedPassword();
    // The internal browser, made (its module loaded) when first wanted; nullptr when it
    // cannot be (the user has been told why). Its web engine is made when it first shows a page.
    // `userWaits`: the user asked for a page and sees the busy cursor while the engine loads.
    EmbeddedBrowser* internalBrowser(bool userWaits = true);
    // The internal browser if it has been made, without making it.
    EmbeddedBrowser* internalBrowserIfMade() const { return browser_.get(); }
    // The last layout, in twips.
    const LayoutOutput& layout() const { return layout_; }

Q_SIGNALS:
    // The title for the "Selected  Browser:" box ("" empties it), on every change of the pick.
    void selectedBrowserChanged(const QString& title);

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Building (Form11.cpp).
    void buildTopBar();
    void buildListArea();
    void buildBrowserPanel();
    void buildCoverAndPasswordPanel();
    void buildBottomRow();
    void buildMenus();
    void Form_Load();
    void Form_Unload();
    void restoreWindowRect();
    void rememberNormalRect();

    // Layout (Form11Layout.cpp).
    void Form_Resize();
    void fitStatusBar(int panel2Px, int panel3Px);
    void place(QWidget* w, const TwipRect& r) const;
    TwipRect rectOf(const QWidget* w) const;
    double innerWidth() const;
    double innerHeight() const;
    void showListView(bool list);
    void placeCoverOverList();
    void Label5_MouseDown(int x);
    void Label5_MouseMove(int x);
    void Label5_MouseUp(int x);
    double splitterDelta(int x) const;

    // Internal browser (Form11Browser.cpp).
    void buildBrowser();
    void WebBrowser1_ProgressChange(int percent);
    void WebBrowser1_StatusTextChange(const QString& text);
    void WebBrowser1_NavigateError();
    void WebBrowser1_WindowClosing();
    void mnu3TextSize_Click(QAction* item);

    // Unlock (Form11Unlock.cpp).
    void afterUnlock();
    void unlockDone(UnlockOutcome outcome);
    // A strong store's unlock: the key derivation runs on unlockThread_ with the window live.
    void startStrongUnlock();
    void stopStrongUnlock(); // waits for it and drops its result (the window closes)
    // Makes the internal browser and its engine while the window is idle after an unlock.
    void preloadIdleBrowser();
    // Locking (Form11Lock.cpp).
    void buildLock();
    void noteInput();
    void lockIfIdle();

    // Whole-store work (Form11Store.cpp).
    void applyNewPassword();
    // A press of "Change Password" (or "Enter" during a change) came to `outcome`.
    void changePressed(ChangePress outcome);
    // A strong store's change: the store key sealed under the new password off this thread.
    void applyStrongPassword(QString newPassword);
    void strongPasswordApplied(const Status& done, const QString& newPassword);
    // Runs `work` on unlockThread_ with the window live, then `then` on this thread (a close
    // waits for it through stopStrongUnlock, dropping `then`).
    void runOffThread(std::function<void()> work, std::function<void()> then);
    // The options window's conversion of the store to the other form, off this thread with
    // its progress shown; to the compatible form, sets it cannot hold are named first.
    void convertStoreForm(bool toStrong, bool replace);
    void storeFormConverted(const ops::ConvertOutcome& done, KeyOpen& opened, bool toStrong);
    // Re-encrypts the file set at `base`, showing progress in ProgressBar1 and keeping the
    // window responsive. `pending`: the switch was decided but not finished.
    Status reencryptWithProgress(const QString& base, const QString& oldPassword,
                                 const QString& newPassword, QStringList& notes, bool& pending);
    bool storeWorkRefusesClose();
    // Runs a whole-set operation with ProgressBar1, the window's controls disabled.
    Commit runSetWork(const std::function<Commit(const std::function<void(int, int)>&)>& work);
    // A replacement decided but not finished is completed at once; when that fails the window
    // says so, and every write of the store is refused (the next write or start completes it).
    void settleUnfinished(const Commit& done);
    // After the current set was replaced: the tree again, or the lock when the window password
    // in force does not open the new set.
    void afterSetReplaced();
    // A yes/no question of the back-up commands; a suppressed one counts as Yes.
    bool askYes(const QString& text, qint16 flagPos);
    void discardUndoSetAtClose();
    // Import and export (Form11Transfer.cpp).
    TransferWindow* openTransferWindow(const QString& title, const QString& what);
    // Runs `work` on a worker thread and the event loop until it ends, the store busy.
    void runInWorker(const std::function<void()>& work);

    // Navigate-and-enter (Form11Logon.cpp).
    void buildLogon();
    void startNavigation(NavEntry entry);
    // The browser navigate-and-enter works with: the one set or made by the factory, else the
    // internal browser (its engine made by the first navigation).
    LocalBrowser* navBrowser(bool create);

    // The Enter/Edit window (Form11EnterEdit.cpp).
    void buildEnterEdit();
    // Makes the window (placed 720 twips left of and below this window's top left corner)
    // and shows it, when it is not open.
    FrmEnterEdit* openEnterEdit();
    // The keyboard's typing into the page (Form11Keyboard.cpp).
    void Text3_Change();
    void setRelayBox(const QString& text);
    void relayBox_Change();
    void closeMainKeyboard();
    // Capture (Form11Capture.cpp).
    void buildCapture();
    void ensureWindowIcon(); // the program's drawn icon, unless the desktop gave one
    void runCapture();
    std::optional<CaptureFolder> captureFolder() const;
    void captureRowAdded(const QString& folderDir, const ListRow& row);

    // Menus, status bar, check boxes, tips (Form11Menu.cpp).
    void applyListFont();
    void setTips();
    void showConnectionState();
    void showClock();
    void Command1_Click();
    void StatusBar1_PanelClick(int panel);
    void ProgressBar1_Click();
    void bottomCheckClicked(QCheckBox* box, bool checked);
    void Check_GotFocus(QCheckBox* box);
    void Check_LostFocus();

    // Tray, find bar and captions (Form11Shell.cpp).
    void buildShell();
    void installTrayIcon();
    void removeTrayIcon();
    void trayIconActivated(int reason);
    bool closeHidesWindow(const QCloseEvent* event) const;
    void openUrl(const QString& address, const QString& failureTag);
    void placeFindBar();
    void findBarChosen(const QString& folder, int row);
    void fitCaptions();

    AppState& state_;
    Unlock unlock_;
    OwnSettings own_;
    QDateTime lastInput_;  // of the idle lock, by clock_
    QString lockedFolder_; // selected when the window locked
    QAction* mnu2Lock = nullptr;
    SecretClipboard* clipboard_ = nullptr; // values copied from the list
    EditCommands* edit_ = nullptr;
    QTimer* revealTimer_ = nullptr; // clears a revealed password
    NavController* nav_ = nullptr;
    std::unique_ptr<Capture> capture_;
    QPointer<FrmAddPage> addPage_;
    std::unique_ptr<MainWindowBrowser> browserView_;
    LocalBrowser* localBrowser_ = nullptr;
    bool preloadBrowser_ = false;
    std::function<LocalBrowser*()> browserFactory_;
    RemoteBrowser* remote_ = nullptr;
    BidiBrowser* firefox_ = nullptr;
    BrowserSelection selection_;
    QTimer* Timer4 = nullptr;
    bool selectionWanted_ = false; // a capture waits for the user's pick
    bool inTimer4_ = false;
    WindowId addPageBeside_ = 0; // the picked browser window the add-page window was put beside
    QRect addPageBesideFrame_;   // and that window's frame then
    LayoutOutput layout_;
    double leftPaneWidth_ = kDefaultLeftPaneWidth;
    qint16 ListShown = 1;
    qint16 ChangePasswordMode = 0;
    std::unique_ptr<PasswordChange> passwordChange_;
    bool storeBusy_ = false; // a re-encryption runs
    bool closeAfterStoreWork_ = false;
    // The window password before a restore or undo brought in a set under another one, kept
    // until the unlock with that set's password, so what the window holds can follow it.
    // The strong store's id the held things are under (empty: a compatible store's RC4 key,
    // which follows the password); set with heldKeyPassword_.
    QByteArray heldStoreId_;
    QString heldKeyPassword_;
    QThread* unlockThread_ = nullptr;
    bool activated_ = false;
    bool unloaded_ = false;
    bool fixFrameOnActivate_ = false;   // the stored rectangle counts the frame in
    std::array<float, 4> normalRect_{}; // left, top, width, height in twips, normal state

    // Splitter drag: pointer x at the press (-1: no drag) and the sizes then, in twips.
    double dragX0_ = -1;
    SplitterState dragStart_;

    BannerPicture* Image5 = nullptr;
    QPushButton* Command6 = nullptr;
    QLabel* Image3 = nullptr;
    QPushButton* Command7 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label1 = nullptr;
    FolderTreeView* TreeView1 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Picture5 = nullptr;
    LogonListView* ListView1 = nullptr;
    QWidget* Picture4 = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* Command11 = nullptr;
    std::array<QPushButton*, 2> Command10{};
    QPushButton* Command9 = nullptr;
    QPushButton* Command2 = nullptr;
    QPushButton* Command8 = nullptr;
    QLineEdit* Text2 = nullptr;
    QWidget* WebBrowser1 = nullptr;
    QWidget* Picture2 = nullptr;
    QLabel* Image4 = nullptr;
    PasswordPanel* Picture1 = nullptr;
    QCheckBox* Check2 = nullptr;
    QCheckBox* Check1 = nullptr;
    QCheckBox* Check4 = nullptr;
    QCheckBox* Check6 = nullptr;
    QCheckBox* Check5 = nullptr;
    QLabel* Picture9 = nullptr;
    StatusBar* StatusBar1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QTimer* Timer3 = nullptr;
    const Clock* clock_ = nullptr;
    std::function<bool(const QUrl&)> urlOpener_;
    QSystemTrayIcon* tray_ = nullptr;
    QMenu* trayMenu_ = nullptr;
    bool quitAfterUnload_ = false; // tray mode: the application ends with the window
    FindBar* findBar_ = nullptr;
    QMenu* mainMenu_ = nullptr;
    QAction* mnu2BUundo = nullptr;
    QPointer<Form4> options_;
    QPointer<FrmEnterEdit> enterEdit_;
    QPointer<TransferWindow> transfer_;
    std::function<QString()> importChooser_;
    std::function<ExportChoice()> exportChooser_;
    std::unique_ptr<SecretStore> secrets_;
    QMenu* textSizeMenu_ = nullptr;
    bool offlineAfterError_ = false; // a failed page has taken the program offline this run
    // The on-screen keyboard: started for this window while Check3 is ticked; the relay, its
    // box and flag, the typing box Text3 and its guard; messages that came while one was typed.
    qint16 keyboardStarted_ = 0;
    std::unique_ptr<KeyboardRelay> relay_;
    QString relayBox_;
    qint16 relayFlag_ = 0;
    QString Text3;
    qint16 TypingGuard = 0;
    std::deque<QString> relayPending_;
    bool relayBusy_ = false;
    int browserTextSize_ = 2;        // the text-size menu's choice, for a browser made later
    bool browserLoadFailed_ = false; // the user has been told once
    // Last member: it goes first, and takes the web view and pop-up windows with it before
    // the widgets they live in.
    std::unique_ptr<EmbeddedBrowser> browser_;
};

} // namespace vqx
