#include "logon/NavController.h"

#include "app/AppState.h"
#include "crypto/Ansi.h"
#include "logon/BidiBrowser.h"
#include "logon/BrowserSelection.h"
#include "logon/BrowserShell.h"
#include "logon/DrivenBrowser.h"
#include "logon/LocalBrowser.h"
#include "logon/LogonMessages.h"
#include "logon/Origin.h"
#include "logon/PageDocument.h"

#include <QFileInfo>
#include <QProcess>

#include <utility>

namespace vqx {

namespace {

// Sub-items of a list row.
constexpr int kUrlSub = 3;
constexpr int kUserBoxSub = 4;
constexpr int kUserIdSub = 5;
constexpr int kPassBoxSub = 6;
constexpr int kPassIdSub = 7;

QString comparableUrl(const QString& url) {
    QString u = FixURL(url).toLower();
    if (u.endsWith(QLatin1Char('/')))
        u.chop(1);
    return u;
}

bool isType(const FormElement& e, QLatin1String type) {
    return e.type.toLower() == type;
}

// The boxes a username goes into: text, and the email and telephone boxes of today's pages (an
// input without a type reports "text").
bool isTextKind(const QString& type) {
    const QString t = type.toLower();
    return t == QLatin1String("text") || t == QLatin1String("email") || t == QLatin1String("tel");
}
bool isTextBox(const FormElement& e) {
    return isTextKind(e.type);
}

// The poll of a page's change counter while a step waits.
constexpr qint32 kChangePollMs = 25;

bool pageComplete(PageDocument& doc) {
    const std::optional<QString> state = doc.readyState();
    return state && state->toLower() == QLatin1String("complete");
}

} // namespace

QString AcceptedOrigin(const QString& setOrigin, const QString& pageOrigin) {
    if (setOrigin.isEmpty() || pageOrigin.isEmpty())
        return {};
    if (pageOrigin == setOrigin)
        return pageOrigin;
    // The same host upgraded from http to https (default ports); never the other way.
    const QLatin1String http("http://");
    if (!setOrigin.startsWith(http))
        return {};
    const QString host = setOrigin.mid(http.size());
    const bool defaultPort = host.startsWith(QLatin1Char('[')) ? host.endsWith(QLatin1Char(']'))
                                                               : !host.contains(QLatin1Char(':'));
    if (defaultPort && pageOrigin == QLatin1String("https://") + host)
        return pageOrigin;
    return {};
}

bool SameNavUrl(const QString& wanted, const QString& pageUrl) {
    if (pageUrl.isEmpty())
        return false;
    return comparableUrl(wanted) == comparableUrl(pageUrl);
}

NavController::NavController(AppState& state, QObject* parent)
    : QObject(parent), state_(state), probe_(systemBrowserProbe()) {
    Timer2.setObjectName(QStringLiteral("Timer2"));
    Timer2.setInterval(kTimer2Ms);
    connect(&Timer2, &QTimer::timeout, this, &NavController::Timer2_Timer);
}

NavController::~NavController() {
    wipe(NavUser);
    wipe(NavPass);
}

// ---- starting, cancelling, closing --------------------------------------------------------

void NavController::startFromRow(const std::optional<ListRow>& row, NavEntry entry) {
    if (!row)
        return;
    const auto busyRefused = [this] {
        if (state_.NavBusy != 1)
            return false;
        state_.messages.ShowMsgWind(MsgStyle::Okay, logonmsg::busy(), 0);
        return true;
    };
    if (entry == NavEntry::Click && busyRefused())
        return;
    if (row->sub[kUrlSub].isEmpty())
        return;
    if (entry != NavEntry::Click && busyRefused())
        return;
    // Only a web or local file address is opened, in either browser; its origin (host as
    // stored) is the one the set's values may be written into.
    const QString opened = openableUrl(row->sub[kUrlSub]);
    if (opened.isEmpty()) {
        state_.messages.ShowMsgWind(MsgStyle::Okay, logonmsg::addressNotWeb(), 0);
        return;
    }

    Q_EMIT browserChoiceLocked(true);
    // Busy from the start: opening a desktop browser runs the event loop, and a second start
    // must not slip in before the wait begins.
    state_.NavBusy = 1;
    state_.NavStatus = 0;
    NavURL = row->sub[kUrlSub];
    NavOpened = opened;
    LoadSelectedLogon(*row);
    UserBoxName = row->sub[kUserBoxSub];
    UserBoxId = row->sub[kUserIdSub];
    PassBoxName = row->sub[kPassBoxSub];
    PassBoxId = row->sub[kPassIdSub];
    navigate();
    if (row->icon == kAutoEnter)
        AutoEnter();
    else if (row->icon == kDirectEnter)
        DirectEnter();
    else
        endProcess(); // Manual-Enter: only the page is opened
    // Manual-Enter never needed the password; the others have wiped it already.
    wipe(NavUser);
    wipe(NavPass);
    Q_EMIT browserChoiceLocked(false);
}

void NavController::navigate() {
    if (state_.settings.LocalBrowser == 1) {
        if (!local_)
            return;
        if (!local_->browserViewShown())
            local_->showBrowserView(true);
        local_->navigate(NavOpened);
        return;
    }
    if (local_ && local_->browserViewShown())
        local_->showBrowserView(false);
    OpenInRemoteBrowser(NavOpened);
}

void NavController::setBrowserProbe(BrowserProbe probe) {
    probe_ = std::move(probe);
    chosen_.reset();
}

const BrowserProgram& NavController::chosenBrowser() {
    const QString& path = state_.settings.BrowserPath;
    if (!chosen_ || chosenFor_ != path) {
        chosen_ = chooseBrowser(state_.settings, probe_);
        chosenFor_ = path;
    }
    return *chosen_;
}

void NavController::setFirefoxBrowser(BidiBrowser* browser) {
    if (auto* old = dynamic_cast<BidiBrowser*>(firefox_))
        disconnect(old, nullptr, this, nullptr);
    firefox_ = browser;
    // Its load and navigation events end the wait step at once.
    if (browser)
        connect(browser, &BidiBrowser::pageEvent, this, &NavController::pageLoadFinished);
}

DrivenBrowser* NavController::drivenBrowser() {
    const BrowserProgram& chosen = chosenBrowser();
    if (chosen.firefox)
        return firefox_;
    if (chosen.chromiumFamily)
        return remote_;
    return nullptr;
}

BrowserShell* NavController::shell() {
    return shell_ ? shell_ : drivenBrowser();
}

QString NavController::remoteExeName() {
    const QString stored = state_.settings.BrowserExeName.toLower();
    if (stored != kDefaultBrowserExe)
        return stored;
    // The running browser keeps its name even if the desktop's default changes meanwhile.
    if (DrivenBrowser* driven = drivenBrowser(); driven && !driven->runningProgram().isEmpty())
        return QFileInfo(driven->runningProgram()).fileName().toLower();
    return chosenBrowser().exeName;
}

QString NavController::remoteTitleToken() {
    return titleTokenFor(remoteExeName());
}

QString NavController::chosenBrowserName() {
    const QString& path = state_.settings.BrowserPath;
    if (!path.isEmpty())
        return browserDisplayName(QFileInfo(path).fileName());
    return defaultBrowserName();
}

QString NavController::defaultBrowserName() {
    QString name;
    if (state_.settings.BrowserPath.isEmpty()) {
        name = browserDisplayName(chosenBrowser().exeName);
    } else {
        Settings asDefault = state_.settings;
        asDefault.BrowserPath.clear();
        name = browserDisplayName(chooseBrowser(asDefault, probe_).exeName);
    }
    return name.isEmpty() ? QStringLiteral("Default Browser") : name;
}

void NavController::OpenInRemoteBrowser(const QString& url) {
    // Only web and local file addresses, always as one argument, never through a shell.
    const QString address = openableUrl(url);
    if (address.isEmpty())
        return;
    const BrowserProgram& chosen = chosenBrowser();
    if (DrivenBrowser* driven = drivenBrowser()) {
        driven->setProgram(chosen.path);
        if (driven->open(address) == DrivenBrowser::OpenResult::Opened)
            return;
    }
    // Nothing the program can drive: the address still opens, and the user hears once why
    // nothing gets entered.
    const QString& program = state_.settings.BrowserPath;
    if (!program.isEmpty() && FileMissing(program) == 0)
        QProcess::startDetached(program, {address});
    else if (opener_)
        opener_(address);
    if (!toldNotDriven_) {
        toldNotDriven_ = true;
        state_.messages.ShowMsgWind(MsgStyle::Okay, logonmsg::browserNotDriven(), 0);
    }
}

void NavController::mnu1CancelAutoNav() {
    // Only a waiting process can be cancelled; a cancel left behind while idle would end the
    // next capture at once, and a closing window (2) must stay closing.
    if (state_.NavBusy == 1 && state_.NavStatus < 2)
        state_.NavStatus = 1;
}

bool NavController::mayCloseMainWindow() {
    if (state_.NavBusy != 1)
        return true;
    state_.NavStatus = 2;
    return false;
}

void NavController::startDeferredAction(qint16 action) {
    // A pending close of the main window outranks clearing the status text.
    if (Timer2.isActive() && state_.DeferredAction == 1 && action != 1)
        return;
    state_.DeferredAction = action;
    Timer2.start();
}

void NavController::Timer2_Timer() {
    Timer2.stop();
    if (state_.DeferredAction == 1) {
        state_.NavBusy = 0;
        Q_EMIT closeMainWindow();
    } else if (state_.DeferredAction == 2) {
        Q_EMIT clearStatusPanel2();
    }
}

void NavController::pageLoadFinished() {
    woken_ = true;
}

void NavController::waitStep() {
    // A load that finished between two steps (while a page call ran the event loop) still
    // counts: the next step ends at once.
    WaitMsOrUntil(
        step_, [this] { return woken_ || state_.NavStatus > 0; }, tick_);
    woken_ = false;
}

// ---- finding the page ------------------------------------------------------------------------

void NavController::LoadSelectedLogon(const ListRow& row) {
    wipe(NavUser);
    wipe(NavPass);
    NavUser = secretCopy(row.tag); // wiped after the process; the list's row keeps its own
    const std::optional<QString> cipher = row.passwordCipher();
    if (!cipher || cipher->isEmpty())
        return;
    CryptSession session(state_.crypt);
    if (session.ok())
        NavPass = state_.crypt.DecryptStr(*cipher, state_.windowPassword);
}

PageDocument* NavController::lookOnce(bool quick, const QString& url) {
    // The page the program opened for the set counts wherever its navigation ended (a locale
    // prefix, a return address, https), as long as it is of the set's site.
    const auto ofTheSet = [&](const std::optional<QString>& shown, bool openedHere) {
        if (!openedHere || !shown)
            return false;
        lastSeen_ = *shown;
        return !AcceptedOrigin(originOf(NavOpened), originOf(*shown)).isEmpty();
    };
    const auto matches = [&](PageDocument* doc, const std::optional<QString>& shown,
                             bool openedHere) {
        return doc && (quick || url.isEmpty() || (shown && SameNavUrl(url, *shown)) ||
                       ofTheSet(shown, openedHere));
    };
    if (state_.settings.LocalBrowser == 1) {
        PageDocument* doc = local_ ? local_->document() : nullptr;
        if (!doc)
            return nullptr;
        // Until the load asked for has brought its document, the view still shows the page
        // before (also when that shows the same address, before a reload): a document still
        // loading is the new one, a complete one the old.
        if (findingSet_ && local_->loadPending()) {
            const std::optional<QString> state = doc->readyState();
            if (!state || state->toLower() == QLatin1String("complete"))
                return nullptr;
        }
        const std::optional<QString> shown = quick || url.isEmpty() ? std::nullopt : doc->url();
        return matches(doc, shown, findingSet_) ? doc : nullptr;
    }
    BrowserShell* const shellNow = shell();
    if (!shellNow)
        return nullptr;
    const QString wantedExe = remoteExeName();
    const std::vector<ShellBrowserWindow*> windows = shellNow->windows();
    // The tab opened for this set is the one to fill, even while an older tab of the browser
    // already shows the same address and the new one is still loading.
    ShellBrowserWindow* opened = nullptr;
    DrivenBrowser* const driven = drivenBrowser();
    if (driven && static_cast<BrowserShell*>(driven) == shellNow && !quick && !url.isEmpty())
        opened = driven->lastOpenedTab();
    for (ShellBrowserWindow* window : windows) {
        if (!window || (opened && window != opened))
            continue;
        const QString path = window->fullProgramPath().value_or(QString()).toLower();
        const QString exe = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
        if (exe.isEmpty() || exe != wantedExe)
            continue; // another program's window is never used
        PageDocument* doc = window->document();
        const std::optional<QString> shown =
            quick || url.isEmpty() ? std::nullopt : window->locationUrl();
        if (matches(doc, shown, findingSet_ && opened && window == opened))
            return doc;
    }
    return nullptr;
}

PageDocument* NavController::findDocument(qint16& tries, bool quick, const QString& url,
                                          qint16 maxTries) {
    tries = 0;
    for (;;) {
        if (PageDocument* doc = lookOnce(quick, url))
            return doc;
        if (state_.NavStatus > 0)
            return nullptr;
        if (tries >= maxTries) {
            tries = qint16(maxTries + 1); // no wait after the last look
            return nullptr;
        }
        waitStep();
        ++tries;
    }
}

bool NavController::FindBrowserDocument(qint16& tries, bool quick, const QString& url,
                                        qint16 maxTries) {
    NavDocument = findDocument(tries, quick, url, maxTries);
    return NavDocument != nullptr;
}

// ---- Auto-Enter and Direct-Enter -------------------------------------------------------------

void NavController::report(const QString& text) {
    if (state_.NavStatus == 1)
        state_.messages.ShowMsgWind(MsgStyle::Okay, text, 0);
}

void NavController::fail(const QString& text) {
    if (state_.NavStatus < 2)
        state_.NavStatus = 1;
    report(text);
}

bool NavController::waitForLogonPage(const QString& cancelledText) {
    state_.NavBusy = 1;
    woken_ = false;
    qint16 tries = 0;
    lastSeen_.clear();
    findingSet_ = true;
    FindBrowserDocument(tries, false, NavOpened, kNavMaxTries);
    findingSet_ = false;
    if (state_.NavStatus > 0) {
        report(cancelledText);
        return false;
    }
    if (!NavDocument) {
        // Where the page went instead (a sign-on page of another site, say) is named.
        const QString went = originOf(lastSeen_);
        fail(logonmsg::browserTimedOut(went != originOf(NavOpened) ? went : QString()));
        return false;
    }
    for (int count = 0;;) {
        if (pageComplete(*NavDocument))
            return true;
        if (state_.NavStatus > 0) {
            report(cancelledText);
            return false;
        }
        waitStep();
        if (++count > kNavMaxTries) {
            fail(logonmsg::downloadTimedOut());
            return false;
        }
    }
}

void NavController::AutoEnter() {
    if (waitForLogonPage(logonmsg::autoEnterCancelled()))
        fillUntilDone();
    endProcess();
}

void NavController::fillUntilDone() {
    // Boxes drawn late, and the password box of a two-step logon (its own screen of the same
    // site), are filled when they appear, until the wait ends; a box once filled is left be.
    bool userDone = false;
    bool passDone = false;
    for (int waits = 0;;) {
        fillRecordedInputs(userDone, passDone);
        if (userDone && passDone)
            return;
        if (state_.NavStatus > 0) {
            report(logonmsg::autoEnterCancelled());
            return;
        }
        if (++waits > kNavMaxTries) {
            fail(logonmsg::autoEnterNotFound());
            return;
        }
        waitForChange();
    }
}

void NavController::waitForChange() {
    // A step ends early when the page's DOM changes or a load ends.
    const std::optional<qint64> before = NavDocument ? NavDocument->changeCount() : std::nullopt;
    const quint32 start = tick_();
    for (;;) {
        const qint32 left = step_ - qint32(TickElapsed(start, tick_()));
        if (left <= 0)
            break;
        if (WaitMsOrUntil(
                std::min(left, kChangePollMs), [this] { return woken_ || state_.NavStatus > 0; },
                tick_))
            break;
        if (before && NavDocument && NavDocument->changeCount() != before)
            break;
    }
    woken_ = false;
}

void NavController::fillRecordedInputs(bool& userDone, bool& passDone) {
    const std::optional<QString> shown = NavDocument->url();
    // The page must be (still, or again) of the set's site; the write is bound to its origin.
    const QString origin =
        shown ? AcceptedOrigin(originOf(NavOpened), originOf(*shown)) : QString();
    if (origin.isEmpty())
        return;
    const std::optional<std::vector<FormElement>> elements = NavDocument->formElements();
    if (!elements)
        return;
    // Every match of this look is filled (a page may repeat a box); later looks fill only what
    // is still missing.
    const bool userBefore = userDone;
    const bool passBefore = passDone;
    for (const FormElement& e : *elements) {
        if (!e.visible)
            continue; // a decoy the page does not show
        if (!userBefore && isTextBox(e) && e.name == UserBoxName && e.id == UserBoxId)
            userDone = NavDocument->setFormElementValue(e, NavUser, origin) || userDone;
        else if (!passBefore && isType(e, QLatin1String("password")) && e.name == PassBoxName &&
                 e.id == PassBoxId)
            passDone = NavDocument->setFormElementValue(e, NavPass, origin) || passDone;
        if (userDone && passDone)
            return;
    }
}

void NavController::DirectEnter() {
    if (waitForLogonPage(logonmsg::directEnterCancelled()))
        pollFocusedInputs();
    endProcess();
}

void NavController::pollFocusedInputs() {
    bool userDone = false;
    bool passDone = false;
    for (int waits = 0;;) {
        const std::optional<QString> shown = NavDocument->url();
        const QString origin =
            shown ? AcceptedOrigin(originOf(NavOpened), originOf(*shown)) : originOf(NavOpened);
        // Once the page has left the set's site nothing more is written, even if it comes back.
        if (origin.isEmpty()) {
            fail(logonmsg::directEnterFailed());
            return;
        }
        // The focused input is written on every poll, so a click shows the value at once.
        if (const std::optional<FormElement> focused =
                shown ? NavDocument->activeElement() : std::nullopt) {
            // The write names the kind read, so a focus moved in between gets nothing.
            const QString type = focused->type.toLower();
            if (isTextKind(type))
                userDone = NavDocument->setActiveElementValue(NavUser, type, origin) || userDone;
            else if (type == QLatin1String("password"))
                passDone = NavDocument->setActiveElementValue(NavPass, type, origin) || passDone;
        }
        if (userDone && passDone)
            return;
        if (state_.NavStatus > 0) {
            report(logonmsg::directEnterCancelled());
            return;
        }
        waitStep();
        if (++waits >= kNavMaxTries) {
            fail(logonmsg::directEnterTimedOut());
            return;
        }
    }
}

void NavController::endProcess() {
    NavDocument = nullptr;
    if (state_.NavStatus == 2)
        startDeferredAction(1);
    wipe(NavUser);
    wipe(NavPass);
    state_.NavBusy = 0;
    state_.NavStatus = 0;
}

// ---- field identification and typing ---------------------------------------------------------

void NavController::IdentifyLogonFields(qint16& tries, QString& url, QString& username,
                                        QString& password, qint16& found) {
    found = 0;
    for (QString& ident : state_.FieldIdents)
        ident.clear();
    const bool takeUrl = state_.CaptureMask & 1;
    const bool takeUser = state_.CaptureMask & 2;
    const bool takePass = state_.CaptureMask & 4;

    PageDocument* doc = nullptr;
    if (url == kCaptureSelectedWindow) {
        url.clear();
        doc = captureDocument(tries);
    } else {
        doc = findDocument(tries, takeUrl, url, kIdentifyMaxTries);
    }

    bool complete = false;
    if (doc && state_.NavStatus < 1 && tries <= kIdentifyMaxTries) {
        tries = 0;
        woken_ = false;
        for (;;) {
            if (pageComplete(*doc)) {
                complete = true;
                break;
            }
            if (state_.NavStatus > 0)
                break;
            waitStep();
            if (++tries > kIdentifyMaxTries)
                break;
        }
    }

    if (complete) {
        if (takeUrl)
            url = FixURL(doc->url().value_or(QString()));
        bool userFound = false;
        bool passFound = false;
        const std::optional<std::vector<FormElement>> elements = doc->formElements();
        for (const FormElement& e : elements.value_or(std::vector<FormElement>{})) {
            // Each later match overwrites an earlier one until both kinds have been found.
            if (!e.visible)
                continue; // a decoy the page does not show
            if (isTextBox(e) && (takeUser ? !e.value.isEmpty() : e.value == username)) {
                state_.FieldIdents[0] = e.name;
                state_.FieldIdents[1] = e.id;
                if (takeUser)
                    username = e.value;
                userFound = true;
            } else if (isType(e, QLatin1String("password")) &&
                       (takePass ? !e.value.isEmpty() : e.value == password)) {
                state_.FieldIdents[2] = e.name;
                state_.FieldIdents[3] = e.id;
                if (takePass) {
                    wipe(password);
                    password = e.value;
                }
                passFound = true;
            }
            if (userFound && passFound)
                break;
        }
        // The second screen of a two-step logon: the username box the user filled on the
        // first screen of the same site stands in, and the set opens that first screen.
        if (passFound && !userFound && firstScreen_ &&
            !AcceptedOrigin(firstScreen_->origin, originOf(doc->url().value_or(QString())))
                 .isEmpty() &&
            (takeUser || firstScreen_->value == username)) {
            state_.FieldIdents[0] = firstScreen_->name;
            state_.FieldIdents[1] = firstScreen_->id;
            if (takeUser)
                username = firstScreen_->value;
            if (takeUrl)
                url = FixURL(firstScreen_->url);
            userFound = true;
        }
        found = qint16((userFound ? 1 : 0) | (passFound ? 2 : 0));
        if (!(userFound && passFound)) {
            tries = kIdentifyNotFound;
            for (QString& ident : state_.FieldIdents)
                ident.clear();
            // A value taken from a page that did not qualify is not handed on.
            if (takeUser)
                username.clear();
            if (takePass)
                wipe(password);
        }
    }
    state_.CaptureMask = 0;
}

PageDocument* NavController::captureDocument(qint16& tries) {
    // The internal browser's page, or the page of the desktop browser window the user brought
    // forward (Timer4).
    PageDocument* doc = nullptr;
    tries = qint16(kIdentifyMaxTries + 1);
    if (state_.settings.LocalBrowser == 1) {
        doc = local_ ? local_->document() : nullptr;
        if (doc)
            tries = 0;
    } else if (BrowserShell* shellNow = shell(); selection_ && shellNow) {
        doc = selection_->FindSelectedBrowserDocument(tries, *shellNow, remoteExeName());
    }
    return doc;
}

void NavController::watchCaptureFirstScreen() {
    qint16 tries = 0;
    PageDocument* doc = captureDocument(tries);
    if (!doc)
        return;
    // The address before and after the read: a page that changed in between is left for the
    // next step, so a box is never paired with another page's address.
    const std::optional<QString> before = doc->url();
    const std::optional<std::vector<FormElement>> elements = doc->formElements();
    if (!before || !elements || doc->url() != before)
        return;
    const FormElement* filled = nullptr;
    for (const FormElement& e : *elements) {
        if (!e.visible)
            continue;
        if (isType(e, QLatin1String("password")))
            return; // both boxes on one screen: identification reads them as they are
        if (isTextBox(e) && !e.value.isEmpty())
            filled = &e; // the last one: a search box at the page's head comes first
    }
    const QString origin = originOf(*before);
    if (filled && !origin.isEmpty())
        firstScreen_ = FirstScreen{origin, *before, filled->name, filled->id, filled->value};
}

void NavController::TypeIntoPage(const QString& text, qint16 mode) {
    // Typing may come while another process waits (the user types into the page that
    // Direct-Enter is waiting on): that process keeps its busy and cancel state.
    const bool ownProcess = state_.NavBusy != 1;
    if (ownProcess)
        state_.NavBusy = 1;
    qint16 tries = 0;
    PageDocument* doc = findDocument(tries, true, QString(), 0);
    if (doc && tries == 0 && state_.NavStatus < 1) {
        std::optional<FormElement> focused = doc->activeElement();
        const bool knownMode = mode >= kTypeAppend && mode <= kTypeClear;
        if (knownMode && focused &&
            (isTextBox(*focused) || isType(*focused, QLatin1String("password")))) {
            QString value = focused->value;
            if (mode == kTypeAppend)
                value += text;
            else if (mode == kTypeBackspace)
                value = value.size() < 2 ? QString() : value.left(value.size() - 1);
            else
                value.clear();
            // Bound to the page the value was read from (in the same page call), so a page
            // that changed since gets nothing.
            if (!focused->origin.isEmpty())
                doc->setActiveElementValue(value, focused->type.toLower(), focused->origin);
            wipe(value);
            wipe(focused->value);
        }
    }
    if (ownProcess) {
        state_.NavStatus = 0;
        state_.NavBusy = 0;
    }
}

} // namespace vqx
