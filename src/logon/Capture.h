#pragma once

#include "base/Messages.h"
#include "base/Module1.h"
#include "store/ListRows.h"

#include <QString>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace vqx {

struct AppState;
class NavController;

// The folder a captured set goes into: the one selected in the tree, with the list shown for
// it (row i is record i of its links file).
struct CaptureFolder {
    QString dir;  // its directory
    QString name; // as the folder tree shows it
    std::vector<ListRow> rows;
};

// What the capture needs from the windows. Every hook may be empty.
struct CaptureHooks {
    // Shows a fresh add-page window, not modal (AddPageResult is 0 already).
    std::function<void()> showAddPage;
    // Closes the add-page window if it is open (its closing rules run).
    std::function<void()> closeAddPage;
    // Puts a problem text into the add-page window's instruction box and shows its error label.
    std::function<void(const QString& text)> addPageProblem;
    // The folder selected now; nothing when there is none.
    std::function<std::optional<CaptureFolder>()> selectedFolder;
    // The set was written as the last record of the folder's links file: the list of that
    // folder gets the row at its end, selected.
    std::function<void(const QString& folderDir, const ListRow& row)> rowAdded;
    std::function<void()> beep;
};

// Capturing a new logon page: the user has filled in a logon page in a browser; the capture
// finds which inputs hold the username and the password, reads the page's address, and appends
// a new Auto-Enter set (Direct-Enter when an input has neither name nor id) to the selected
// folder. The instructions come from the add-page window (add-page mode) or, when the user has
// switched that window off (message flag 18), from a short message (message mode). After a
// time-out or inputs not found, add-page mode waits for the user to try again.
class Capture {
public:
    static constexpr qint32 kAddPageStepMs = 250;
    static constexpr qint16 kFlagAddPageOff = 18; // "1": the add-page window is switched off
    static constexpr qint16 kFlagConfirmAdd = 14;
    static constexpr qint16 kFlagAddedOkay = 15;
    static inline const QString kNoTitle = QStringLiteral("(edit on list)");

    Capture(AppState& state, NavController& nav, CaptureHooks hooks = {});

    void setHooks(CaptureHooks hooks) { hooks_ = std::move(hooks); }
    // Tests shorten the add-page wait step or drive the clock.
    void setWaitStep(qint32 ms) { step_ = ms; }
    void setTickSource(TickSource tick) { tick_ = std::move(tick); }

    // The whole capture, from the add button or the list menu; returns when it has ended. The
    // browser is the internal one while the "Local" box is ticked, else the remote browser
    // window the user selects.
    void run();

private:
    enum class Outcome { Added, Retry, Ended };

    bool waitForAddPage();
    Outcome identify(bool addPageMode, QString& url, QString& username, QString& password);
    void addSet(const QString& url, const QString& username, const QString& password);
    void report(const QString& text, MsgStyle style = MsgStyle::Okay);
    void endCapture();

    AppState& state_;
    NavController& nav_;
    CaptureHooks hooks_;
    qint32 step_ = kAddPageStepMs;
    TickSource tick_ = SystemTick;
};

// The new set's logon method: Direct-Enter when both identifiers of the username input or
// both of the password input are empty, else Auto-Enter.
qint16 capturedMethod(const std::array<QString, 4>& fieldIdents);

namespace capturemsg {
QString busy();
QString selectRemoteBrowser();
QString cancelled();
QString timedOut();        // message mode
QString timedOutAddPage(); // add-page mode, into its instruction box
QString notFound();        // message mode
QString notFoundAddPage(); // add-page mode
QString confirmAdd(const QString& folder, const QString& title, const QString& username,
                   bool hasPassword, const QString& url);
QString addedOkay();
QString lockedAddPage(); // the window locked before the set was added: into the add-page box
QString locked();        // the same in message mode
QString addFailed();
} // namespace capturemsg

} // namespace vqx
