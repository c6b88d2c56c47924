#pragma once

#include "base/Module1.h"
#include "logon/BrowserChoice.h"
#include "store/ListRows.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

namespace vqx {

struct AppState;
class BrowserSelection;
class BidiBrowser;
class BrowserShell;
class DrivenBrowser;
class LocalBrowser;
class PageDocument;

// Where a start came from. They differ only in whether the busy test comes before or after
// the test for an address.
enum class NavEntry { Click, DoubleClick, Menu };

// What TypeIntoPage does to the focused input.
enum TypeMode : qint16 { kTypeAppend = 0, kTypeBackspace = 1, kTypeClear = 2 };

// Navigate-and-enter: sends a browser to a set's address and fills its logon page (Auto-Enter),
// the inputs the user clicks (Direct-Enter) or nothing (Manual-Enter); finds which inputs of a
// filled-in page hold the username and password; types into the focused input. Every wait runs
// the event loop in steps, so the windows stay live and the process can be cancelled; the
// program-wide state (NavBusy, NavStatus, DeferredAction, FieldIdents, CaptureMask) lives in
// AppState. A username or password is only ever written into a page of the set's own origin.
class NavController : public QObject {
    Q_OBJECT
public:
    static constexpr qint32 kWaitStepMs = 500;
    static constexpr qint32 kTimer2Ms = 500;
    static constexpr qint16 kNavMaxTries = 100;     // shown to the user as "55 Sec."
    static constexpr qint16 kIdentifyMaxTries = 10; // about 5 s
    static constexpr qint16 kIdentifyNotFound = 1000;
    // The address that tells identification to use the browser window chosen for a capture.
    static inline const QString kCaptureSelectedWindow = QStringLiteral("Bbiw2MnpschoAkms9Yxkytlk");

    explicit NavController(AppState& state, QObject* parent = nullptr);
    ~NavController() override;

    // The main window's internal browser (may be null: no local page is ever found then).
    void setLocalBrowser(LocalBrowser* browser) { local_ = browser; }
    // The open remote browser windows; without one set, the driven browser the choice names
    // (and without that the remote path finds nothing).
    void setBrowserShell(BrowserShell* shell) { shell_ = shell; }
    // The desktop browsers the program drives: the Chromium family (over its DevTools pipe)
    // and Firefox (over WebDriver BiDi); the choice picks one. Without one, every address for
    // that family goes to the desktop's handler.
    void setRemoteBrowser(DrivenBrowser* browser) { remote_ = browser; }
    void setFirefoxBrowser(BidiBrowser* browser);
    // The driven browser the choice names now, or null.
    DrivenBrowser* drivenBrowser();
    // The window picked for a capture (Timer4); identification reads its page.
    void setSelection(const BrowserSelection* selection) { selection_ = selection; }
    // How the desktop's browsers are found (tests supply their own).
    void setBrowserProbe(BrowserProbe probe);
    // Opens an address with the desktop's default handler (supplied by the window layer).
    void setDefaultOpener(std::function<bool(const QString&)> open) { opener_ = std::move(open); }
    // Tests shorten the wait step or drive the clock.
    void setWaitStep(qint32 ms) { step_ = ms; }
    void setTickSource(TickSource tick) { tick_ = std::move(tick); }

    // The start sequence for the selected row (nothing when the list has none).
    void startFromRow(const std::optional<ListRow>& row, NavEntry entry);
    // The list menu's cancel: the waiting process ends with its cancelled message.
    void mnu1CancelAutoNav();
    // The main window asks to close. False while a process waits: that process then ends
    // silently and Timer2 closes the window half a second later.
    bool mayCloseMainWindow();
    // Sets DeferredAction and starts Timer2.
    void startDeferredAction(qint16 action);
    // The browser reports that its page finished loading: the current wait step ends now.
    void pageLoadFinished();

    // The routines, also used by capture and the keyboard companion.
    void LoadSelectedLogon(const ListRow& row);
    // Looks for the page showing `url` (any page when quick or url is empty) every wait step;
    // sets NavDocument. tries > maxTries on return means timed out.
    bool FindBrowserDocument(qint16& tries, bool quick, const QString& url, qint16 maxTries);
    void AutoEnter();
    void DirectEnter();
    // tries on return: 0..10 found, 11 or more timed out, 1000 inputs not found. `found` gets
    // bit 1 when a username input and bit 2 when a password input was matched.
    void IdentifyLogonFields(qint16& tries, QString& url, QString& username, QString& password,
                             qint16& found);
    void TypeIntoPage(const QString& text, qint16 mode);
    // Two-step logons (the username on one screen, the password on the next): while a capture
    // waits for the user, the username box filled on a screen of the chosen window that has no
    // password box is remembered with its page; identification uses it when a later screen of
    // the same site holds only the password box. Called every step of the capture's wait.
    void watchCaptureFirstScreen();
    void forgetCaptureFirstScreen() { firstScreen_.reset(); }
    void OpenInRemoteBrowser(const QString& url);

    // The desktop browser the settings choose now ("iexplore.exe" stands for the system's
    // default, resolved to an installed Chromium-family browser).
    const BrowserProgram& chosenBrowser();
    // The program file name whose windows count as remote browser windows: `BrowserExeName`,
    // with the stored default read as the chosen browser's name.
    QString remoteExeName();
    // The word that marks the chosen browser's window titles.
    QString remoteTitleToken();
    // The names the windows show for the desktop browser: the one the settings choose now
    // (a custom program by its file name, found or not), and the one the stored default
    // means. "Default Browser" when no browser is installed to stand for the default.
    QString chosenBrowserName();
    QString defaultBrowserName();

    const QTimer& timer2() const { return Timer2; }

    // The fields of the process now running, filled from the selected row at its start.
    QString NavURL;
    // The address NavURL opens as (openableUrl): where the browser went and whose origin the
    // values are bound to.
    QString NavOpened;
    QString NavUser;
    QString NavPass;
    QString UserBoxName;
    QString UserBoxId;
    QString PassBoxName;
    QString PassBoxId;
    PageDocument* NavDocument = nullptr;

Q_SIGNALS:
    // The browser choice must not change while a process runs.
    void browserChoiceLocked(bool locked);
    // Timer2 with DeferredAction 1 and 2.
    void closeMainWindow();
    void clearStatusPanel2();

private:
    PageDocument* findDocument(qint16& tries, bool quick, const QString& url, qint16 maxTries);
    PageDocument* lookOnce(bool quick, const QString& url);
    // The page of the window chosen for a capture; tries > kIdentifyMaxTries when there is none.
    PageDocument* captureDocument(qint16& tries);
    void navigate();
    bool waitForLogonPage(const QString& cancelledText);
    void fillUntilDone();
    void fillRecordedInputs(bool& userDone, bool& passDone);
    void waitForChange();
    void pollFocusedInputs();
    void waitStep();
    void report(const QString& text);
    void fail(const QString& text);
    void endProcess();
    void Timer2_Timer();

    AppState& state_;
    LocalBrowser* local_ = nullptr;
    BrowserShell* shell_ = nullptr;
    // The shell to look in: the one set, else the driven browser.
    BrowserShell* shell();

    DrivenBrowser* remote_ = nullptr;
    DrivenBrowser* firefox_ = nullptr;
    const BrowserSelection* selection_ = nullptr;
    BrowserProbe probe_;
    std::optional<BrowserProgram> chosen_; // for chosenFor_
    QString chosenFor_;                    // the BrowserPath the choice was made for
    bool toldNotDriven_ = false;
    std::function<bool(const QString&)> opener_;
    qint32 step_ = kWaitStepMs;
    TickSource tick_ = SystemTick;
    bool woken_ = false;
    bool findingSet_ = false; // the finder looks for the page opened for this set
    QString lastSeen_;        // the address the opened page showed last
    struct FirstScreen {
        QString origin;
        QString url;
        QString name;
        QString id;
        QString value;
    };
    std::optional<FirstScreen> firstScreen_;
    QTimer Timer2;
};

// The origin a value for a set of `setOrigin` may be written into on a page of `pageOrigin`:
// the page's own when it is the set's, or the same host upgraded from http to https (default
// ports); "" otherwise (a downgrade, another host or port).
QString AcceptedOrigin(const QString& setOrigin, const QString& pageOrigin);

// True when two addresses name the same page as the document finder compares them: after the
// address normaliser, without letter case and without one trailing "/". An empty page address
// never matches.
bool SameNavUrl(const QString& wanted, const QString& pageUrl);

} // namespace vqx
