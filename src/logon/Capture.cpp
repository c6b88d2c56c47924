/*
 * Runs one capture of a filled-in logon page and turns it into a new stored set. run() claims the
 * shared busy flag, picks add-page or message mode, and loops. In add-page mode it shows the
 * window once and polls until the user answers. identify() asks NavController which inputs hold
 * the username and password, and maps its result to Added, Retry or Ended. addSet() asks for
 * confirmation, checks the lock and the folder again, encrypts the password and writes the record
 * before the list is told. These steps share AppState fields (NavBusy, NavStatus, AddPage*,
 * CaptureMask, FieldIdents), which endCapture() resets.
 */
#include "logon/Capture.h"

#include "app/AppState.h"
#include "crypto/Ansi.h"
#include "logon/NavController.h"
#include "store/FolderList.h"

#include <utility>

namespace vqx {

namespace capturemsg {

namespace {
// Latin-1 is enough because every text passed here is a plain ASCII literal.
QString L(const char* text) {
    return QString::fromLatin1(text);
}
} // namespace

QString busy() {
    return msgLines({QString(), QString(), L("You Already Have A Process Running In The "),
                     L("Wait State.  You Can Wait For It To Complete, Or   "),
                     L("Cancel It On The Main Window's List Menu, Before"),
                     L("Beginning Another Navigate & Enter Process")});
}

QString selectRemoteBrowser() {
    return msgLines({QString(), QString(), L("Click The Browser Window, Now,  To Select It"),
                     L("Then Click The -Okay- Button."), QString(),
                     L("(If you want to use the big instruction message  window, this time only, "
                       "click the -Cancel- button)")});
}

QString timedOut() {
    return msgLines({QString(), L("Timed - Out"), QString(), L("Vellumark Process Timed-Out"),
                     L("Either Looking For Your Browser Or Waiting"),
                     L("For The Web Page Download To Complete.")});
}

QString timedOutAddPage() {
    return msgLines(
        {QString(), QString(), L("Timed - Out"), QString(), L("Vellumark Process Timed-Out"),
         L("Either Looking For Your Browser Or Waiting"),
         L("For The Web Page Download To Complete."), L("Make sure the page you are adding"),
         L("has completed downloading  in the browser."),
         L("Then click the -Okay- button, again.")});
}

QString notFound() {
    return msgLines({L("- Problem - "), L("Vellumark did not find both your username, "),
                     L("and your password on the web page. Remedies:"),
                     L("1. Make sure you entered them on the web page."),
                     L("2. If you are using your remote browser, make    "),
                     L("sure you clicked the browser to select it.       "),
                     L("3. Also enter them in the Vellumark New Page "),
                     L(" message window so they can be matched on"),
                     L("the web page.                                                       "),
                     L("4. If they fail to match on the web page, check for"),
                     L(" typographical errors.                                           "),
                     L("Then click -Okay- to  try again.")});
}

QString notFoundAddPage() {
    return msgLines({L("- Problem - "), L("Vellumark did not find both your username, "),
                     L("and your password on the web page."), L("Remedies:"),
                     L("1. Make sure you entered them on the web page."),
                     L("2. If you are using your remote browser, make    "),
                     L("sure you clicked the browser to select it.       "),
                     L("3. Re-enable the Vellumark New Page message"),
                     L("window and enter them there, also, so they  "),
                     L("can be matched on the web page.                   "),
                     L("4. If they fail to match on the web page, check for"),
                     L(" typographical errors.                                          "),
                     L("Then click -Okay- to  try again.")});
}

QString cancelled() {
    return L("\r\n\r\n\r\nProcess Cancelled");
}

// The username and address are trimmed only for the question; addSet stores them in the record as
// they were given.
QString confirmAdd(const QString& folder, const QString& title, const QString& username,
                   bool hasPassword, const QString& url) {
    // The password is shown as the list shows it: a mask, never the clear text.
    return msgLines({L("Do You Want To Add This New Set?"), L("To Dir:  ") + folder,
                     L("Page Title:  ") + title, L("Username:  ") + username.trimmed(),
                     L("Password:  ") + (hasPassword ? kMask : QString()),
                     L("URL Address:  ") + url.trimmed()});
}

QString addedOkay() {
    return L("\r\n\r\n\r\n-Set Added Okay-");
}

QString lockedAddPage() {
    return msgLines({L("- Problem - "), L("The Main Window Was Locked, So The New Set"),
                     L("Was Not Added (There Is No Password To"), L("Encrypt It With)."), QString(),
                     L("Unlock The Main Window, Then Click"), L("The -Okay- Button, Again.")});
}

QString locked() {
    return msgLines({QString(), QString(), L("The Main Window Was Locked, So The New Set"),
                     L("Was Not Added (There Is No Password To"), L("Encrypt It With)."),
                     L("Unlock It And Capture The Page Again.")});
}

QString addFailed() {
    return msgLines({QString(), QString(), QString(), L("Error, Unable To Add Addrress."),
                     L("(cmnd1acquire)")});
}

} // namespace capturemsg

// Whitespace-only counts as empty. Example: idents {"", " ", "pw", ""} make none(ids[0], ids[1])
// true, so the method is kDirectEnter; {"user", "", "", "pwd"} have one identifier on each side,
// so it is kAutoEnter.
qint16 capturedMethod(const std::array<QString, 4>& ids) {
    const auto none = [](const QString& name, const QString& id) {
        return name.trimmed().isEmpty() && id.trimmed().isEmpty();
    };
    return none(ids[0], ids[1]) || none(ids[2], ids[3]) ? kDirectEnter : kAutoEnter;
}

Capture::Capture(AppState& state, NavController& nav, CaptureHooks hooks)
    : state_(state), nav_(nav), hooks_(std::move(hooks)) {}

void Capture::report(const QString& text, MsgStyle style) {
    state_.messages.ShowMsgWind(style, text, 0);
}

void Capture::run() {
    // -1 means the add-page window has not answered yet; waitForAddPage stops only on 1 or more.
    state_.AddPageResult = -1;
    // Another process already holds NavBusy, so this refuses without touching its busy or status
    // fields.
    if (state_.NavBusy == 1) {
        report(capturemsg::busy());
        return;
    }
    // Claimed here and released only in endCapture, which every path after this point reaches;
    // NavStatus 0 drops any earlier cancel or end request.
    state_.NavBusy = 1;
    state_.NavStatus = 0;
    nav_.forgetCaptureFirstScreen();

    QString& flags = state_.messages.MsgFlags;
    // Flags are numbered from 1, so flag 18 is the character at index 17. A string shorter than 18
    // characters counts as the flag being off, which means add-page mode.
    const int flag18 = kFlagAddPageOff - 1;
    bool addPageMode = flags.size() <= flag18 || flags.at(flag18) != QLatin1Char('1');
    bool restoreFlag18 = false;
    // Message mode with the remote browser asks the user to click the window. On Cancel the flag
    // reads '0' until the first wait ends, so add-page mode is used this once and the user's
    // setting comes back.
    if (!addPageMode && state_.settings.LocalBrowser != 1) {
        // Cancel asks for the big window, this time only.
        if (state_.messages.ShowMsgWind(MsgStyle::OkayCancel, capturemsg::selectRemoteBrowser(),
                                        0) == kMsgCancel) {
            flags[flag18] = QLatin1Char('0');
            restoreFlag18 = true;
            addPageMode = true;
        }
    }

    // windowShown keeps the window from being shown again when a Retry loops back; the user
    // corrects the entry and clicks Okay in the same window.
    bool windowShown = false;
    for (;;) {
        QString url, username, password;
        if (addPageMode) {
            if (!windowShown) {
                // Cleared before the window opens so a value left from an earlier capture is never
                // taken as this one's; the password is wiped, not only cleared.
                state_.AddPageResult = 0;
                state_.AddPageURL.clear();
                state_.AddPageUser.clear();
                wipe(state_.AddPagePass);
                state_.AddPageTitle.clear();
                if (hooks_.showAddPage)
                    hooks_.showAddPage();
                windowShown = true;
            }
            const bool okay = waitForAddPage();
            if (restoreFlag18) {
                flags[flag18] = QLatin1Char('1');
                restoreFlag18 = false;
            }
            // A NavStatus above 0 ends the capture from outside; only 1 is reported as a cancel
            // here. An answer other than 1 also ends it.
            if (state_.NavStatus > 0 || !okay) {
                if (hooks_.closeAddPage)
                    hooks_.closeAddPage();
                if (state_.NavStatus == 1)
                    report(capturemsg::cancelled());
                break;
            }
            // Bit 1 marks a missing address, 2 a missing username and 4 a missing password.
            // Example: with only a username typed the mask is 1 | 4 = 5; message mode has none of
            // them, hence 7.
            state_.CaptureMask = qint16((state_.AddPageURL.isEmpty() ? 1 : 0) |
                                        (state_.AddPageUser.isEmpty() ? 2 : 0) |
                                        (state_.AddPagePass.isEmpty() ? 4 : 0));
            // std::exchange leaves the shared fields empty, so no copy of the entries stays in
            // AppState.
            url = std::exchange(state_.AddPageURL, QString());
            username = std::exchange(state_.AddPageUser, QString());
            // Moved, not copied: the only copy of the password is wiped after use.
            password = std::exchange(state_.AddPagePass, QString());
        } else {
            state_.CaptureMask = 7;
        }

        Outcome outcome = identify(addPageMode, url, username, password);
        // The lock is checked only after identification because the user can lock the window
        // during the wait.
        if (outcome == Outcome::Added && !state_.unlocked) {
            // Locked while the capture waited: never written without the window password. The
            // add-page window holds the capture until the user has unlocked and tries again.
            if (addPageMode) {
                if (hooks_.addPageProblem)
                    hooks_.addPageProblem(capturemsg::lockedAddPage());
                state_.AddPageResult = 0;
                if (hooks_.beep)
                    hooks_.beep();
                outcome = Outcome::Retry;
            } else {
                report(capturemsg::locked());
                outcome = Outcome::Ended;
            }
        }
        if (outcome == Outcome::Added)
            addSet(url, username, password);
        // Wiped on every pass, whatever the outcome; a Retry takes a new password from
        // AddPagePass.
        wipe(password);
        if (outcome != Outcome::Retry)
            break;
    }
    // Reached on every path out of the loop, so the busy flag and the shared fields are always
    // reset.
    endCapture();
}

// Has no time limit of its own. It polls every step_ milliseconds (250 by default) until the
// window sets AddPageResult to 1 or more or NavStatus becomes positive, and between steps it lets
// NavController watch the first screen. It returns true only for an answer of exactly 1.
bool Capture::waitForAddPage() {
    const auto done = [this] { return state_.AddPageResult >= 1 || state_.NavStatus > 0; };
    while (!done()) {
        WaitMsOrUntil(step_, done, tick_);
        if (!done())
            nav_.watchCaptureFirstScreen();
    }
    return state_.AddPageResult == 1;
}

Capture::Outcome Capture::identify(bool addPageMode, QString& url, QString& username,
                                   QString& password) {
    // Identifiers from an earlier attempt are cleared so that a failed search leaves none behind
    // for addSet.
    for (QString& ident : state_.FieldIdents)
        ident.clear();
    QString where = NavController::kCaptureSelectedWindow;
    if (!url.isEmpty())
        where = url; // never the case today: the add-page window hands over no address
    qint16 tries = 0;
    qint16 found = 0;
    // tries and where come back through the arguments; where then holds the address that is stored
    // as the set's URL.
    nav_.IdentifyLogonFields(tries, where, username, password, found);
    url = where;

    // Status 2 ends quietly; endCapture answers it with startDeferredAction(1).
    if (state_.NavStatus == 2) {
        if (hooks_.closeAddPage)
            hooks_.closeAddPage();
        return Outcome::Ended;
    }
    if (state_.NavStatus == 1) {
        if (hooks_.closeAddPage)
            hooks_.closeAddPage();
        report(capturemsg::cancelled());
        return Outcome::Ended;
    }
    // Codes under 11 mean the inputs were found. Codes from 11 up to below kIdentifyNotFound mean
    // a time-out, and codes from kIdentifyNotFound on mean nothing matched. Example: tries 3 adds
    // the set.
    if (tries < 11)
        return Outcome::Added;

    const bool timedOut = tries < NavController::kIdentifyNotFound;
    if (!addPageMode) {
        report(timedOut ? capturemsg::timedOut() : capturemsg::notFound());
        return Outcome::Ended;
    }
    if (hooks_.addPageProblem)
        hooks_.addPageProblem(timedOut ? capturemsg::timedOutAddPage()
                                       : capturemsg::notFoundAddPage());
    // Putting AddPageResult back to 0 makes the next waitForAddPage wait for the user's next Okay
    // in the window that is still open.
    state_.AddPageResult = 0;
    if (hooks_.beep)
        hooks_.beep();
    return Outcome::Retry;
}

void Capture::addSet(const QString& url, const QString& username, const QString& password) {
    // Closes the add-page window first, so every return below leaves it closed.
    if (hooks_.closeAddPage)
        hooks_.closeAddPage();
    const QString title = state_.AddPageTitle.isEmpty() ? kNoTitle : state_.AddPageTitle;
    state_.AddPageTitle.clear();

    // The folder is read once for the question and again after it. The set is added only if the
    // same directory is still selected, and the current rows of that second read choose the key
    // number.
    const std::optional<CaptureFolder> shown =
        hooks_.selectedFolder ? hooks_.selectedFolder() : std::nullopt;
    if (!shown) {
        report(capturemsg::addFailed());
        return;
    }
    // Skipped when the user has suppressed flag 14; any answer other than Yes leaves quietly with
    // nothing written.
    if (!state_.messages.suppressed(kFlagConfirmAdd) &&
        state_.messages.ShowMsgWind(
            MsgStyle::YesNoCheck,
            capturemsg::confirmAdd(shown->name, title, username, !password.isEmpty(), url),
            kFlagConfirmAdd) != kMsgYes)
        return;

    // The folder and its list as they are now: the set goes where the user agreed it goes.
    if (!state_.unlocked) {
        report(capturemsg::locked()); // locked while the question was open
        return;
    }
    const std::optional<CaptureFolder> folder =
        hooks_.selectedFolder ? hooks_.selectedFolder() : std::nullopt;
    if (!folder || folder->dir != shown->dir) {
        report(capturemsg::addFailed());
        return;
    }
    // An empty key number means none could be had from the rows, and nothing is written.
    const QString keyNumber = GetLowLV2KeyNum(folder->rows);
    if (keyNumber.isEmpty()) {
        report(capturemsg::addFailed());
        return;
    }

    LinksRecord record;
    record.title = title;
    record.url = url;
    record.username = username;
    record.userBox = state_.FieldIdents[0].trimmed();
    record.userId = state_.FieldIdents[1].trimmed();
    record.passBox = state_.FieldIdents[2].trimmed();
    record.passId = state_.FieldIdents[3].trimmed();
    record.method = capturedMethod(state_.FieldIdents);
    // An empty password stores no cipher at all. A failed encryption writes nothing rather than a
    // set without its password.
    if (!password.isEmpty()) {
        CryptSession session(state_.crypt);
        const std::optional<QString> cipher =
            state_.crypt.encrypted(password, state_.windowPassword);
        if (!cipher) {
            report(capturemsg::addFailed());
            return;
        }
        record.passwordCipher = *cipher;
    }

    // The file first; the list changes only when the record is safely in it. The store
    // refuses while an earlier change is unfinished (and keeps why).
    if (!state_.store.beforeWrite() ||
        !appendRecord(folder->dir, record, state_.crypt, state_.windowPassword)) {
        report(capturemsg::addFailed());
        return;
    }
    // Built only after the append succeeded, so the list never gets a row that the file lacks.
    const ListRow row =
        rowFromRecord(std::move(record), keyNumber, state_.settings.HideUsernames == 1);
    if (hooks_.rowAdded)
        hooks_.rowAdded(folder->dir, row);
    // The success message is skipped when the user has suppressed flag 15.
    if (!state_.messages.suppressed(kFlagAddedOkay))
        state_.messages.ShowMsgWind(MsgStyle::OkayCheck, capturemsg::addedOkay(), kFlagAddedOkay);
}

void Capture::endCapture() {
    // Checked before NavStatus is cleared below, because clearing it would lose the request.
    if (state_.NavStatus == 2)
        nav_.startDeferredAction(1);
    state_.CaptureMask = 0;
    nav_.forgetCaptureFirstScreen();
    // AddPagePass can still hold a password when the capture ended before the password was taken.
    wipe(state_.AddPagePass);
    state_.NavBusy = 0;
    state_.NavStatus = 0;
}

} // namespace vqx
