// The Enter/Edit window's add and replace: the questions, the page search of Auto-Enter, and
// the write through SetEntry (file first, then the list).

#include "ui/dialogs/FrmEnterEdit.h"

#include "app/AppState.h"
#include "base/Messages.h"
#include "base/Module1.h"
#include "crypto/Ansi.h"
#include "logon/BrowserChoice.h"
#include "logon/NavController.h"
#include "store/SetEntry.h"
#include "ui/main/LogonListView.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include <utility>

namespace vqx {

namespace {

// An empty entry in the line lists handed to msgLines below, one per blank line of a message.
const QString e;

// Shown by busyRefused when NavBusy is 1, whichever process set it.
QString busyText() {
    return msgLines({e, e, QStringLiteral("You Already Have A Process Running In The "),
                     QStringLiteral("Wait State.  You Can Wait For It To Complete, Or   "),
                     QStringLiteral("Cancel It On The Main Window's List Menu, Before"),
                     QStringLiteral("Beginning Another Navigate & Enter Process")});
}

// A failure of the write itself: the design's lines, then the system's reason.
QString withReason(std::initializer_list<QString> lines, const QString& reason) {
    // The reason follows the design's lines after one blank line; an empty reason leaves only the
    // lines.
    QString text = msgLines(lines);
    if (!reason.isEmpty())
        text += QStringLiteral("\r\n\r\n") + reason;
    return text;
}

} // namespace

// ---- add and replace -------------------------------------------------------------------------

void FrmEnterEdit::say(MsgStyle style, const QString& text, qint16 flagPos) {
    // The answer of ShowMsgWind is dropped, so say serves only messages whose reply does not
    // matter; flagPos is passed through unchanged, as 16 and 17 are below.
    state_.messages.ShowMsgWind(style, text, flagPos);
}

// Called before the confirming question and again just before the record is built, so an address
// typed while a page search waited is also checked.
bool FrmEnterEdit::addressRefused() {
    // A set's address is opened in a browser: a javascript: or data: address would run in
    // whatever page is showing there. Both the text and its stored form (FixURL) must open.
    const QString url = TrimBlanks(Text4->text());
    // The address passes only when openableUrl gives a non-empty result for both the trimmed text
    // and its FixURL form; if either result is empty, the address is refused.
    if (url.isEmpty() || (!openableUrl(url).isEmpty() && !openableUrl(FixURL(url)).isEmpty()))
        return false;
    say(MsgStyle::Okay,
        msgLines({e, e, QStringLiteral("The URL Address Is Not A Web Address."), e,
                  QStringLiteral("Use An Address Beginning With http:// Or https://,"),
                  QStringLiteral("Or A Local File.")}));
    Text4->setFocus();
    return true;
}

// Only the value 1 refuses; any other NavBusy value lets the command go on.
bool FrmEnterEdit::busyRefused() {
    if (state_.NavBusy != 1)
        return false;
    say(MsgStyle::Okay, busyText());
    return true;
}

// Runs after every add or replace, whatever runAdd or runReplace returned. It resets NavStatus and
// NavBusy to 0 and turns the four buttons back on. A NavStatus of 2, which searchPage treats as
// the main window closing, first hands the close to the deferred action.
void FrmEnterEdit::endOfCommand() {
    if (state_.NavStatus == 2 && nav_)
        nav_->startDeferredAction(1); // the main window closes when the timer fires
    state_.NavStatus = 0;
    state_.NavBusy = 0;
    running_ = false;
    for (QPushButton* b : {Command1, Command2, Command3, Command4})
        b->setEnabled(true);
}

// An add or replace runs: busy for every other process, this window's buttons off.
void FrmEnterEdit::beginCommand() {
    // NavBusy is set before any question is asked, so a second Navigate & Enter started while a
    // page search waits is refused by busyRefused.
    state_.NavBusy = 1;
    running_ = true;
    for (QPushButton* b : {Command1, Command2, Command3, Command4})
        b->setEnabled(false);
}

// The busy check comes before beginCommand, so a refusal leaves NavBusy and the buttons untouched.
// The boxes are trimmed before runAdd, so its question and the stored record both use the trimmed
// text.
void FrmEnterEdit::Command1_Click() {
    if (busyRefused())
        return;
    beginCommand();
    trimBoxes();
    runAdd();
    endOfCommand();
}

// The empty-list check comes before beginCommand, so this early return needs no endOfCommand.
// Unlike add, the boxes are trimmed inside runReplace, after its question.
void FrmEnterEdit::Command2_Click() {
    if (!list_ || list_->rows().empty()) {
        say(MsgStyle::Okay,
            msgLines({e, e, e, QStringLiteral("Each Username-Password Item Is Associated "),
                      QStringLiteral("With The Selected URL Address.  "),
                      QStringLiteral("There Are No Addresses On The List.")}));
        return;
    }
    if (busyRefused())
        return;
    beginCommand();
    runReplace();
    endOfCommand();
}

// Each box is trimmed only for display; the boxes keep their text. The password line is empty for
// an empty box, the trimmed clear text when shown, and kMask otherwise.
QString FrmEnterEdit::confirmText(std::initializer_list<QString> head) const {
    // The password stays hidden in the question unless the user shows it in its box.
    const QString password = Text3->text().isEmpty() ? QString()
                             : passwordShown()       ? TrimBlanks(Text3->text())
                                                     : kMask;
    QString text = msgLines(head);
    text += QStringLiteral("\r\n") +
            msgLines({QStringLiteral("Page Title:  ") + TrimBlanks(Text1->text()),
                      QStringLiteral("Username:  ") + TrimBlanks(Text2->text()),
                      QStringLiteral("Password:  ") + password,
                      QStringLiteral("URL Address:  ") + TrimBlanks(Text4->text())});
    return text;
}

// The outcome is read from NavStatus and from the tries count that IdentifyLogonFields fills in.
// The field names are taken only on success.
bool FrmEnterEdit::searchPage(const QString& url, const QString& username,
                              const QString& password) {
    if (!nav_)
        return false;
    // Each empty value sets one bit: 1 for the URL, 2 for the username, 4 for the password. For
    // example, a URL and password with no username give a mask of 2.
    state_.CaptureMask = qint16((url.isEmpty() ? 1 : 0) | (username.isEmpty() ? 2 : 0) |
                                (password.isEmpty() ? 4 : 0));
    qint16 tries = 0;
    qint16 found = 0;
    QString u = url;
    QString n = username;
    // The copy is wiped right after the call, whatever the outcome.
    QString p = secretCopy(password); // wiped below; the caller's text is its own
    nav_->IdentifyLogonFields(tries, u, n, p, found);
    wipe(p);
    // A NavStatus of 2 returns without a message, leaving the close to endOfCommand.
    if (state_.NavStatus == 2)
        return false;
    // A NavStatus of 1 means the search was cancelled.
    if (state_.NavStatus == 1) {
        say(MsgStyle::Okay, msgLines({e, e, e, QStringLiteral("Process Cancelled")}));
        return false;
    }
    // A tries count from 11 to 999 is reported as a time-out, and 1000 or more as fields not
    // found. Any other count, such as 0 to 10, counts as found.
    if (tries >= 11 && tries <= 999) {
        say(MsgStyle::Okay,
            msgLines({e, QStringLiteral("Timed - Out"), e,
                      QStringLiteral("Vellumark Process Timed-Out Waiting"),
                      QStringLiteral("For Your Browser To Load Or The Web Page Download To "
                                     "Complete.")}));
        return false;
    }
    if (tries >= 1000) {
        say(MsgStyle::Okay,
            msgLines({QStringLiteral("- Error - "),
                      QStringLiteral("Page could not be added to Vellumark list."), e,
                      QStringLiteral("Vellumark did not find all of the items..."),
                      QStringLiteral("username, password, and address."),
                      QStringLiteral("Each item you entered in Vellumark should"),
                      QStringLiteral("be matched, exactly on the web page."),
                      QStringLiteral("Check for typographical errors.  Then try again.")}));
        return false;
    }
    // These names are what recordFromBoxes writes into the record's box and id fields.
    fieldNames_ = state_.FieldIdents;
    return true;
}

// The title, username and URL are taken from the boxes as they stand, so callers trim first. The
// password argument is always wiped before return, whether or not it was encrypted.
LinksRecord FrmEnterEdit::recordFromBoxes(qint16 method, QString& password) const {
    LinksRecord r;
    r.title = Text1->text();
    r.username = Text2->text();
    r.url = Text4->text();
    if (!password.isEmpty()) {
        // The session object lives only for the encryption inside this block.
        CryptSession session(state_.crypt);
        // Without a window password the record's write is refused as a whole.
        r.passwordCipher =
            state_.crypt.encrypted(password, state_.windowPassword).value_or(QString());
    }
    wipe(password);
    // Order as in fieldNames_: user box, user id, pass box, pass id.
    r.userBox = fieldNames_[0];
    r.userId = fieldNames_[1];
    r.passBox = fieldNames_[2];
    r.passId = fieldNames_[3];
    // The stored method is settledMethod's result for the chosen method and these names, not the
    // chosen method itself.
    r.method = settledMethod(method, fieldNames_);
    return r;
}

// False when there is no list, when no target is set, or when the list shows another folder.
bool FrmEnterEdit::listShowsTarget() const {
    return list_ && !targetFolder_.isEmpty() && list_->folderDir() == targetFolder_;
}

// Dereferences list_ without a check; both callers pass listShowsTarget first. A damaged load is
// read again from the file, and otherwise the rows returned by the write are shown.
void FrmEnterEdit::showWritten(SetWritten written) {
    if (list_->damagedLoad()) {
        // The records that did not load stay in the file as they were: read it again, so the
        // list goes on knowing about them.
        list_->loadFolder(targetFolder_);
        list_->selectRows({written.position});
    } else {
        list_->showWrittenRows(std::move(written.rows), written.position);
    }
    if (!mergeNote_.isEmpty())
        Q_EMIT list_->statusText(std::exchange(mergeNote_, QString()));
    showCurrentItem();
    // The password is stored: it does not stay in the box.
    Text3->clear();
}

// A failed beforeWrite is returned unchanged and nothing is written. An unchanged file is written
// from the list's rows, and on success the store notes those rows. A changed file goes through the
// merge below.
Result<SetWritten> FrmEnterEdit::writeSet(int replace, const LinksRecord& record) {
    const bool hide = state_.settings.HideUsernames == 1;
    const std::vector<ListRow>& rows = list_->rows();
    Store& store = list_->store();
    if (const Status ready = store.beforeWrite(); !ready)
        return Result<SetWritten>::failure(ready);
    if (!store.changedOnDisk(targetFolder_)) {
        Result<SetWritten> written =
            replace < 0 ? addSetToFolder(targetFolder_, rows, record, state_.crypt,
                                         state_.windowPassword, hide)
                        : replaceSetInFolder(targetFolder_, rows, replace, record, state_.crypt,
                                             state_.windowPassword, hide);
        if (written)
            store.noteWritten(targetFolder_, written->rows);
        return written;
    }
    // The file changed elsewhere since the list read it: the change is merged with it (the
    // replaced set is found by its content, not its place).
    std::vector<ListRow> mine = rows;
    // at is the row the merge should make current. For an add to a list of 5 rows, the new row is
    // appended with the key from GetLowLV2KeyNum and at becomes 5.
    int at = replace;
    if (replace < 0) {
        mine.push_back(rowFromRecord(record, GetLowLV2KeyNum(rows), hide));
        at = int(mine.size()) - 1;
    } else if (replace < int(mine.size())) {
        // A replaced row keeps its own key number, or an empty one when it has none. A replace
        // index out of range leaves mine unchanged and passes the index on as it is.
        mine[size_t(replace)] =
            rowFromRecord(record, mine[size_t(replace)].keyNumber().value_or(QString()), hide);
    }
    Result<Store::Written> merged = store.writeFolder(targetFolder_, mine, at, hide);
    if (!merged)
        return Result<SetWritten>::failure(merged.error());
    // Kept for showWritten, which sends it to the list's status panel.
    mergeNote_ = merged->note;
    return SetWritten{merged->rows, merged->current};
}

// The order matters: address check, confirmation, URL fixed in the box, field names cleared, the
// Auto-Enter search, then the target and address checks again before the write. Every refusal
// returns false without writing.
bool FrmEnterEdit::runAdd() {
    if (addressRefused())
        return false;
    // Question 8 can be suppressed, and then the add goes on without asking; otherwise only Yes
    // proceeds.
    if (!state_.messages.suppressed(8) &&
        state_.messages.ShowMsgWind(MsgStyle::YesNoCheck,
                                    confirmText({QStringLiteral("Do You Want To Add This New"),
                                                 QStringLiteral(" Item Set To The List?")}),
                                    8) != kMsgYes)
        return false;
    // The box itself receives the FixURL form, so the search, the record and the refreshed list
    // all see the fixed address.
    Text4->setText(FixURL(Text4->text()));
    // Methods other than Auto-Enter therefore store empty field names; Auto-Enter refills them in
    // searchPage.
    for (QString& name : fieldNames_)
        name.clear();

    qint16 method = selectedMethod();
    if (method == kAutoEnter) {
        // When question 12 is suppressed the search starts at once; otherwise only Okay proceeds.
        if (!state_.messages.suppressed(12) &&
            state_.messages.ShowMsgWind(
                MsgStyle::OkayCancelCheck,
                msgLines(
                    {QStringLiteral("If you are adding a new logon page from your"),
                     QStringLiteral("remote %1 browser, uncheck the")
                         .arg(nav_ ? nav_->chosenBrowserName() : QStringLiteral("Default Browser")),
                     QStringLiteral("-Local- checkbox in Vellumark window, now."),
                     QStringLiteral("If not done already, Navigate with your Browser"),
                     QStringLiteral(" to the logon page and enter your Username and "
                                    "Password in the Input Text Boxes on the logon"),
                     QStringLiteral("web page. Do not click  -Logon- or -Submit-.  "),
                     QStringLiteral("Then,  click the -Okay- button, below, "),
                     QStringLiteral("to add the new logon page.")}),
                12) != kMsgOkay)
            return false;
        QString password = secretCopy(Text3->text()); // wiped; the box keeps its text
        const bool found = searchPage(Text4->text(), Text2->text(), password);
        wipe(password);
        if (!found)
            return false;
    }

    // Appended as the last design line of both failure messages of add.
    const QString failTag = QStringLiteral("(command1)");
    // Checked after the search, because the main window may have retargeted while the page was
    // awaited.
    if (!listShowsTarget()) {
        say(MsgStyle::Okay,
            withReason({e, e, e, QStringLiteral("Error, Unable To Add Addrress "), failTag},
                       QStringLiteral("The main window's list shows another folder.")));
        return false;
    }
    if (addressRefused()) // the box may have changed while a page search waited
        return false;
    QString password = secretCopy(Text3->text()); // wiped; the box keeps its text
    const LinksRecord record = recordFromBoxes(method, password);
    // -1 asks writeSet for an add rather than a replace.
    Result<SetWritten> written = writeSet(-1, record);
    if (!written) {
        say(MsgStyle::Okay,
            withReason({e, e, e, QStringLiteral("Error, Unable To Add Addrress "), failTag},
                       written.error()));
        return false;
    }
    showWritten(std::move(written).value());
    if (!state_.messages.suppressed(17))
        say(MsgStyle::OkayCheck,
            msgLines({e, e, QStringLiteral("Okay"), e,
                      QStringLiteral("New  Set  Was Added To The Main Window List.")}),
            17);
    return true;
}

bool FrmEnterEdit::runReplace() {
    // Shows the failure with its reason and returns false, so each caller can write return
    // failed(...).
    const auto failed = [this](const QString& reason) {
        say(MsgStyle::Okay, withReason({e, e, e, QStringLiteral("An Error Occurred Adding "),
                                        QStringLiteral("Username Info To List")},
                                       reason));
        return false;
    };
    if (addressRefused())
        return false;
    if (!state_.messages.suppressed(9) &&
        state_.messages.ShowMsgWind(
            MsgStyle::YesNoCheck,
            confirmText({QStringLiteral("Do You Want To Replace The Selected List Item"),
                         QStringLiteral("With The Following Values: ")}),
            9) != kMsgYes)
        return false;
    // Trimmed only after the question, which already showed trimmed values.
    trimBoxes();
    Text4->setText(FixURL(Text4->text()));

    // The set to replace is the current row now; a page search may take seconds, and the row
    // must still be the same one when the file is written.
    const int pos = list_->currentRow();
    if (pos < 0 || pos >= int(list_->rows().size()) || !listShowsTarget())
        return failed(QStringLiteral("The main window's list shows another folder."));
    // The key and icon identify the row to check after the search. The method starts as the row's
    // own icon, so without Replace Logon Method the method and fieldNames_ stay as they stand.
    const QString key = list_->rows()[size_t(pos)].key;
    qint16 method = list_->rows()[size_t(pos)].icon;

    // With Auto-Enter chosen, No keeps the row's method and fieldNames_ as they are, while Yes
    // searches the page and stores Auto-Enter. Any other method clears the names and takes the
    // chosen method.
    if (Check3->isChecked()) {
        if (selectedMethod() == kAutoEnter) {
            const bool proceed =
                state_.messages.suppressed(11) ||
                state_.messages.ShowMsgWind(
                    MsgStyle::YesNoCheck,
                    msgLines(
                        {QStringLiteral("To replace the ID's for this set, Navigate with your "),
                         QStringLiteral("Browser to the set's logon page -URL Address- "),
                         QStringLiteral("and then, Manually enter your Username and"),
                         QStringLiteral("Password in the appropriate Input Text Boxes on"),
                         QStringLiteral("the login web page. Do not click the -Logon- or"),
                         QStringLiteral("-Submit- button on the web page.  Then,  click the"),
                         QStringLiteral("-Yes- Button, below, to proceed and the replace"),
                         QStringLiteral(" the set.  Or Click the -No- button, below, to keep"),
                         QStringLiteral("its current ID's.")}),
                    11) == kMsgYes;
            if (proceed) {
                QString password = secretCopy(Text3->text()); // wiped; the box keeps its text
                const bool found = searchPage(Text4->text(), Text2->text(), password);
                wipe(password);
                if (!found)
                    return false;
                method = kAutoEnter;
            }
        } else {
            for (QString& name : fieldNames_)
                name.clear();
            method = selectedMethod();
        }
    }

    // The write is refused if the folder, the current row or that row's key changed during the
    // search. For example, if the user selects another row meanwhile, currentRow no longer equals
    // pos.
    if (!listShowsTarget() || list_->currentRow() != pos || pos >= int(list_->rows().size()) ||
        list_->rows()[size_t(pos)].key != key)
        return failed(
            QStringLiteral("The main window's list changed while the page was searched."));
    if (addressRefused()) // the box may have changed while a page search waited
        return false;
    QString password = secretCopy(Text3->text()); // wiped; the box keeps its text
    const LinksRecord record = recordFromBoxes(method, password);
    // pos is passed as the replace index; writeSet's merge path finds the set by content instead.
    Result<SetWritten> written = writeSet(pos, record);
    if (!written)
        return failed(written.error());
    showWritten(std::move(written).value());
    if (!state_.messages.suppressed(16))
        say(MsgStyle::OkayCheck,
            msgLines({e, e, QStringLiteral("Okay"), e,
                      QStringLiteral(" Set  Was Replaced On The Main Window List.")}),
            16);
    return true;
}

} // namespace vqx
