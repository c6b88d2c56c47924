#pragma once

#include "app/FormLayout.h"
#include "app/Result.h"
#include "app/Unlock.h"
#include "logon/Capture.h"
#include "logon/NavController.h"
#include "ui/main/FolderTreeView.h"
#include "ui/main/LogonListView.h"

#include <QMainWindow>
#include <QPointer>

#include <array>
#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QTimer;

namespace vqx {

struct AppState;
class BannerPicture;
class EditCommands;
class InternalBrowser;
class LocalBrowser;
class MainWindowBrowser;
class Form4;
class FrmAddPage;
class PasswordChange;
class PasswordPanel;
class SecretClipboard;
class SecretStore;
class StatusBar;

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
    // The options window in settings or about mode; nothing while one is open.
    void openOptions(bool about);
    Form4* optionsWindow() const;
    // Where the remembered window password is kept (the desktop keyring in the program);
    // without one the option to remember it is refused. Set before the window is shown.
    void setSecretStore(std::unique_ptr<SecretStore> secrets);

    // The internal browser. Whoever owns the real one sets it, or supplies a factory that is
    // called the first time a navigation needs a browser (so start-up stays light); either
    // result stays owned by its maker. Its view goes into browserHost().
    void setLocalBrowser(LocalBrowser* browser) { localBrowser_ = browser; }
    void setLocalBrowserFactory(std::function<LocalBrowser*()> factory) {
        browserFactory_ = std::move(factory);
    }
    QWidget* browserHost() const { return WebBrowser1; }
    // The logon controller; the browser reports its page's load-finished to it.
    NavController& navController() const { return *nav_; }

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
    // The internal browser; its web engine is made when it first shows a page.
    InternalBrowser& internalBrowser() const { return *browser_; }
    LocalBrowser& localBrowser() const;
    // The last layout, in twips.
    const LayoutOutput& layout() const { return layout_; }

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

    // Whole-store work (Form11Store.cpp).
    void applyNewPassword();
    // Re-encrypts the file set at `base`, showing progress in ProgressBar1 and keeping the
    // window responsive. `pending`: the switch was decided but not finished.
    Status reencryptWithProgress(const QString& base, const QString& oldPassword,
                                 const QString& newPassword, QStringList& notes, bool& pending);
    bool storeWorkRefusesClose();
    // Runs a whole-set operation with ProgressBar1, the window's controls disabled.
    Status runSetWork(const std::function<Status(const std::function<void(int, int)>&)>& work);
    // After the current set was replaced: the tree again, or the lock when the window password
    // in force does not open the new set.
    void afterSetReplaced();
    // A yes/no question of the back-up commands; a suppressed one counts as Yes.
    bool askYes(const QString& text, qint16 flagPos);
    void discardUndoSetAtClose();

    // Navigate-and-enter (Form11Logon.cpp).
    void buildLogon();
    void startNavigation(NavEntry entry);
    // The browser navigate-and-enter works with: the one set or made by the factory, else the
    // internal browser (its engine made by the first navigation).
    LocalBrowser* navBrowser(bool create);

    // Capture (Form11Capture.cpp).
    void buildCapture();
    void runCapture();
    std::optional<CaptureFolder> captureFolder() const;
    void captureRowAdded(const QString& folderDir, const ListRow& row);

    // Menus, status bar, check boxes, tips (Form11Menu.cpp).
    void applyListFont();
    void setTips();
    void Timer3_Timer();
    void showConnectionState();
    void Command1_Click();
    void StatusBar1_PanelClick(int panel);
    void ProgressBar1_Click();
    void bottomCheckClicked(QCheckBox* box, bool checked);
    void Check_GotFocus(QCheckBox* box);
    void Check_LostFocus();

    AppState& state_;
    Unlock unlock_;
    SecretClipboard* clipboard_ = nullptr; // values copied from the list
    EditCommands* edit_ = nullptr;
    QTimer* revealTimer_ = nullptr; // clears a revealed password
    NavController* nav_ = nullptr;
    std::unique_ptr<Capture> capture_;
    QPointer<FrmAddPage> addPage_;
    std::unique_ptr<MainWindowBrowser> browserView_;
    LocalBrowser* localBrowser_ = nullptr;
    std::function<LocalBrowser*()> browserFactory_;
    LayoutOutput layout_;
    double leftPaneWidth_ = kDefaultLeftPaneWidth;
    qint16 ListShown = 1;
    qint16 ChangePasswordMode = 0;
    std::unique_ptr<PasswordChange> passwordChange_;
    bool storeBusy_ = false; // a re-encryption runs
    bool closeAfterStoreWork_ = false;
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
    QMenu* mainMenu_ = nullptr;
    QAction* mnu2BUundo = nullptr;
    QPointer<Form4> options_;
    std::unique_ptr<SecretStore> secrets_;
    QMenu* textSizeMenu_ = nullptr;
    bool offlineAfterError_ = false; // a failed page has taken the program offline this run
    // Last member: it goes first, and takes the web view and pop-up windows with it before
    // the widgets they live in.
    std::unique_ptr<InternalBrowser> browser_;
};

} // namespace vqx
