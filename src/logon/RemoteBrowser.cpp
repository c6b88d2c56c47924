/*
 * Drives a Chromium-family browser over its DevTools pipe. RemoteBrowser starts the program with a
 * sealed profile, opens addresses over the pipe and keeps one RemotePage per target id for its
 * whole life; each RemotePage attaches a session to its tab and runs page-script operations in an
 * isolated world of the main frame. Pipe events reach onEvent, which hands each session's Runtime
 * events to the page holding that session id and marks pages detached or gone. A page caches its
 * world's unique id under the frame and loader ids and drops that cache whenever a context or
 * session is reported lost, so the next call makes a fresh world.
 */
#include "logon/RemoteBrowser.h"

#include "logon/BrowserChoice.h"
#include "logon/PageScript.h"

#include "base/Module1.h"
#include "fs/FileIo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <unistd.h>

namespace vqx {

namespace {

QLatin1String key(const char* k) {
    return QLatin1String(k);
}

// Chromium names a context that went with a navigation so ("uniqueContextId not found",
// "Cannot find context with specified id").
bool contextLost(const QString& error) {
    // Any error text containing "context" in any case counts, so run gives each such failure its
    // one retry in a new world.
    return error.contains(QLatin1String("context"), Qt::CaseInsensitive);
}

// The name of the program's isolated world in a page.
constexpr char kWorldName[] = "vellumark";

} // namespace

bool testNoSandboxRequested() {
    // Both conditions must hold: the effective user is root and the variable is exactly "1"; any
    // other value leaves the sandbox on.
    return ::geteuid() == 0 && qEnvironmentVariable(kTestNoSandboxVariable) == QLatin1String("1");
}

// ---- one tab ---------------------------------------------------------------------------------

RemotePage::RemotePage(RemoteBrowser& browser, QString targetId)
    : browser_(browser), targetId_(std::move(targetId)) {}

std::optional<QString> RemotePage::fullProgramPath() {
    if (gone_)
        return std::nullopt;
    // The path recorded at the last start, kept even after the pipe stops; only a page marked gone
    // answers nothing.
    return browser_.started_;
}

std::optional<QString> RemotePage::locationName() {
    if (gone_)
        return std::nullopt;
    // title_ is refreshed only by RemoteBrowser::windows(), so between listings this is the title
    // seen at the last listing.
    return title_;
}

std::optional<QString> RemotePage::locationUrl() {
    // The address of the document the tab shows now: while a navigation is under way the
    // browser's target list already names the next address, and its page is not there yet.
    const std::optional<QJsonObject> frame = mainFrame();
    if (!frame)
        return std::nullopt;
    // A missing urlFragment reads as an empty string, leaving the url alone.
    return frame->value(key("url")).toString() + frame->value(key("urlFragment")).toString();
}

bool RemotePage::attach() {
    // A live session is reused; only an empty sessionId_ leads to a new attachToTarget.
    if (!sessionId_.isEmpty())
        return true;
    const Result<QJsonObject> attached =
        browser_.call(QStringLiteral("Target.attachToTarget"),
                      QJsonObject{{key("targetId"), targetId_}, {key("flatten"), true}});
    if (!attached)
        return false;
    sessionId_ = attached->value(key("sessionId")).toString();
    // A new session knows no worlds yet: the cached world and the numeric-id map of an earlier
    // session are dropped before Runtime.enable reports contexts afresh.
    forgetWorld();
    isolatedWorlds_.clear();
    if (sessionId_.isEmpty())
        return false;
    // The session's context events tell each world's unique id.
    if (!browser_.call(QStringLiteral("Runtime.enable"), {}, sessionId_)) {
        // Clearing the id makes the next call attach again, rather than keep a session whose
        // context events never arrive and so never yield a world's unique id.
        sessionId_.clear();
        return false;
    }
    return true;
}

std::optional<QJsonObject> RemotePage::mainFrame() {
    // Attaching happens lazily here, so each frame lookup first makes sure a session exists.
    if (gone_ || !attach())
        return std::nullopt;
    const Result<QJsonObject> tree =
        browser_.call(QStringLiteral("Page.getFrameTree"), {}, sessionId_);
    if (!tree) {
        sessionLost(tree.error());
        return std::nullopt;
    }
    // Missing keys give an empty object, whose empty id makes isolatedWorld return nothing.
    return tree->value(key("frameTree")).toObject().value(key("frame")).toObject();
}

// Only errors mentioning "session" or "gone" drop the session; other failures keep it and let the
// caller decide.
void RemotePage::sessionLost(const QString& error) {
    // A session the browser no longer knows is attached afresh on the next call.
    if (error.contains(QLatin1String("session"), Qt::CaseInsensitive) ||
        error.contains(QLatin1String("gone"), Qt::CaseInsensitive)) {
        sessionId_.clear();
        forgetWorld();
        isolatedWorlds_.clear();
    }
}

void RemotePage::forgetWorld() {
    worldKey_.clear();
    worldUnique_.clear();
}

void RemotePage::onRuntimeEvent(const devtools::Message& event) {
    if (event.method == QLatin1String("Runtime.executionContextCreated")) {
        const QJsonObject context = event.params.value(key("context")).toObject();
        const QJsonObject aux = context.value(key("auxData")).toObject();
        // Only contexts named kWorldName with auxData type "isolated" are recorded; every other
        // context is ignored.
        if (context.value(key("name")).toString() == QLatin1String(kWorldName) &&
            aux.value(key("type")).toString() == QLatin1String("isolated"))
            isolatedWorlds_[qint64(context.value(key("id")).toDouble())] =
                context.value(key("uniqueId")).toString();
    } else if (event.method == QLatin1String("Runtime.executionContextDestroyed")) {
        const auto it =
            isolatedWorlds_.find(qint64(event.params.value(key("executionContextId")).toDouble()));
        const QString unique = event.params.value(key("executionContextUniqueId")).toString();
        // The cached world is forgotten when either the destroyed numeric id maps to it or the
        // event names its unique id directly, so a match is found even for a numeric id never
        // recorded.
        if ((it != isolatedWorlds_.end() && it->second == worldUnique_) ||
            (!unique.isEmpty() && unique == worldUnique_))
            forgetWorld();
        if (it != isolatedWorlds_.end())
            isolatedWorlds_.erase(it);
    } else if (event.method == QLatin1String("Runtime.executionContextsCleared")) {
        // A cleared event drops every world at once and the cached one with them.
        isolatedWorlds_.clear();
        forgetWorld();
    }
}

std::optional<QString> RemotePage::isolatedWorld() {
    const std::optional<QJsonObject> frame = mainFrame();
    if (!frame)
        return std::nullopt;
    const QString frameId = frame->value(key("id")).toString();
    // The key ties the world to one document: frame "F1" with loader "L1" gives "F1/L1", and a
    // navigation in the same frame gives "F1/L2", which misses the cache and makes a new world.
    const QString world = frameId + QLatin1Char('/') + frame->value(key("loaderId")).toString();
    if (frameId.isEmpty())
        return std::nullopt;
    // Reused only for the same document and while the unique id is still known; forgetWorld
    // empties worldUnique_, which forces a new world here.
    if (world == worldKey_ && !worldUnique_.isEmpty())
        return worldUnique_;
    const Result<QJsonObject> created = browser_.call(
        QStringLiteral("Page.createIsolatedWorld"),
        QJsonObject{{key("frameId"), frameId}, {key("worldName"), QLatin1String(kWorldName)}},
        sessionId_);
    if (!created)
        return std::nullopt;
    const qint64 context = qint64(created->value(key("executionContextId")).toDouble());
    // A zero id is taken as no context made.
    if (context == 0)
        return std::nullopt;
    // The world's creation event comes before the reply; should it not have, it is waited for.
    WaitMsOrUntil(browser_.options_.callTimeoutMs,
                  [this, context] { return gone_ || isolatedWorlds_.count(context) != 0; });
    const auto it = isolatedWorlds_.find(context);
    // With no creation event, or one without a unique id, nothing is returned and the cache stays
    // unset.
    if (it == isolatedWorlds_.end() || it->second.isEmpty())
        return std::nullopt;
    worldKey_ = world;
    worldUnique_ = it->second;
    return worldUnique_;
}

Result<std::optional<QJsonValue>> RemotePage::callIn(const QString& world, const char* op,
                                                     const QJsonObject& args) {
    // The operation's arguments travel as the value of one call argument, so page data and user
    // text are never spliced into the function's source.
    const QJsonObject argument{{key("value"), pagescript::arguments(op, args)}};
    const Result<QJsonObject> reply = browser_.call(
        QStringLiteral("Runtime.callFunctionOn"),
        QJsonObject{{key("functionDeclaration"), QLatin1String(pagescript::functionText())},
                    {key("uniqueContextId"), world},
                    {key("arguments"), QJsonArray{argument}},
                    {key("returnByValue"), true}},
        sessionId_);
    // A failed call becomes a failure carrying its error text, which run inspects; a reply without
    // a string value is success with no answer, which run does not retry.
    if (!reply)
        return Result<std::optional<QJsonValue>>::failure(reply.error());
    const std::optional<QJsonValue> value = devtools::evaluatedValue(*reply);
    if (!value || !value->isString())
        return std::optional<QJsonValue>();
    return pagescript::resultOf(value->toString());
}

std::optional<QJsonValue> RemotePage::run(const char* op, const QJsonObject& args) {
    // A navigation between two calls takes the world with it: one more try in the new one.
    for (int attempt = 0; attempt < 2 && !gone_; ++attempt) {
        const std::optional<QString> world = isolatedWorld();
        if (!world)
            return std::nullopt;
        const Result<std::optional<QJsonValue>> answer = callIn(*world, op, args);
        if (answer)
            return *answer;
        // The world is dropped after every failed call, whatever its error, and the session too
        // when the error names it.
        forgetWorld();
        sessionLost(answer.error());
        if (!contextLost(answer.error()))
            return std::nullopt;
    }
    return std::nullopt;
}

std::optional<QJsonValue> RemotePage::runInWorld(const QString& world, const char* op,
                                                 const QJsonObject& args) {
    // Neither attaches nor makes a world: it needs a session left by an earlier call and the world
    // it is given.
    if (gone_ || sessionId_.isEmpty() || world.isEmpty())
        return std::nullopt;
    const Result<std::optional<QJsonValue>> answer = callIn(world, op, args);
    return answer ? *answer : std::nullopt;
}

// ---- the browser -----------------------------------------------------------------------------

RemoteBrowser::RemoteBrowser(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)) {
    connect(&pipe_, &DevToolsPipe::eventReceived, this, &RemoteBrowser::onEvent);
    connect(&pipe_, &DevToolsPipe::ended, this, [this] {
        // Pages stay in pages_ when the pipe ends, so pointers already handed out remain valid;
        // they only answer nothing.
        for (auto& [id, page] : pages_)
            page->gone_ = true;
        order_.clear();
    });
}

RemoteBrowser::~RemoteBrowser() {
    // Disconnected first, so nothing the pipe emits while it stops reaches this object during
    // destruction.
    pipe_.disconnect(this);
    pipe_.stop();
}

QStringList RemoteBrowser::startArguments() const {
    QStringList args{QStringLiteral("--remote-debugging-pipe"),
                     QStringLiteral("--user-data-dir=") + options_.profileDir,
                     QStringLiteral("--no-first-run"),
                     QStringLiteral("--no-default-browser-check")};
    // The first tab starts blank; the address follows over the pipe.
    if (options_.headless)
        args << QStringLiteral("--headless=new");
    if (options_.noSandbox || testNoSandboxRequested())
        args << QStringLiteral("--no-sandbox");
    // Test switches come before the start page, which stays the last argument.
    args << options_.testArguments << QStringLiteral("about:blank");
    return args;
}

Status RemoteBrowser::sealProfilePreferences(const QString& profileDir) {
    const QString dir = profileDir + QStringLiteral("/Default");
    if (const Status made = makeOwnerDir(dir); !made)
        return made;
    const QString path = dir + QStringLiteral("/Preferences");
    QJsonObject prefs;
    if (QFileInfo::exists(path)) {
        // An unreadable file, or one whose JSON is not an object, leaves prefs empty.
        const Result<QByteArray> bytes = readWholeFile(path, Links::Refuse, 64 * 1024 * 1024);
        if (bytes)
            prefs = QJsonDocument::fromJson(*bytes).object();
    }
    // A null group writes the names at the top level; a group is merged into its sub-object,
    // keeping its other keys, so "autofill":{"x":1} becomes
    // {"x":1,"enabled":false,"profile_enabled":false,"credit_card_enabled":false}.
    const auto setOff = [&prefs](const char* group, std::initializer_list<const char*> names) {
        if (!group) {
            for (const char* n : names)
                prefs.insert(key(n), false);
            return;
        }
        QJsonObject sub = prefs.value(key(group)).toObject();
        for (const char* n : names)
            sub.insert(key(n), false);
        prefs.insert(key(group), sub);
    };
    // Offering to save passwords, signing in with saved ones, filling addresses and cards.
    setOff(nullptr, {"credentials_enable_service", "credentials_enable_autosignin"});
    setOff("profile", {"password_manager_enabled"});
    setOff("autofill", {"enabled", "profile_enabled", "credit_card_enabled"});
    return writeFileAtomic(path, QJsonDocument(prefs).toJson(QJsonDocument::Compact));
}

RemotePage* RemoteBrowser::pageFor(const QString& targetId) {
    // operator[] adds an empty pointer for an unseen id, which is then filled; entries are never
    // erased, so a returned pointer stays valid while the browser object lives.
    std::unique_ptr<RemotePage>& page = pages_[targetId];
    if (!page)
        page = std::make_unique<RemotePage>(*this, targetId);
    return page.get();
}

bool RemoteBrowser::navigateFirstTab(const QString& address) {
    // The browser makes its first tab soon after it starts; it is looked for until it is there.
    for (int waited = 0; waited <= options_.callTimeoutMs && pipe_.running(); waited += 50) {
        const Result<QJsonObject> listed = call(QStringLiteral("Target.getTargets"), {});
        if (listed) {
            for (const devtools::TargetInfo& t : devtools::parseTargets(*listed)) {
                // Only the first page target is used; when it cannot be attached the whole listing
                // is retried after the next wait.
                if (t.type != QLatin1String("page"))
                    continue;
                RemotePage* page = pageFor(t.targetId);
                if (!page->attach())
                    break; // the new tab may not take a session yet: asked again below
                // In front with the keyboard focus, as a tab opened with its address would be.
                // Only for the user's eyes: a tab left behind is still filled.
                static_cast<void>(call(QStringLiteral("Page.bringToFront"), {}, page->sessionId_));
                // Not waited for: the answer comes only when the server has answered, and a
                // slow site is no reason to give up on the browser.
                pipe_.post(QStringLiteral("Page.navigate"), QJsonObject{{key("url"), address}},
                           page->sessionId_);
                lastOpened_ = t.targetId;
                return true;
            }
        }
        WaitMs(50);
    }
    return false;
}

RemoteBrowser::OpenResult RemoteBrowser::open(const QString& url, bool newWindow) {
    const QString address = openableUrl(url);
    // An empty result from openableUrl means the address is not one that may be opened.
    if (address.isEmpty())
        return OpenResult::Refused;
    // In a running browser the address goes over the pipe in Target.createTarget, and newWindow
    // picks a window over a tab.
    if (pipe_.running()) {
        const Result<QJsonObject> created =
            call(QStringLiteral("Target.createTarget"),
                 QJsonObject{{key("url"), address}, {key("newWindow"), newWindow}});
        if (created) {
            lastOpened_ = created->value(key("targetId")).toString();
            return OpenResult::Opened;
        }
        // The browser did not answer: start it afresh below.
        pipe_.stop();
    }
    // Without a program or a profile directory that exists or can be made, nothing is started.
    if (program_.isEmpty() || options_.profileDir.isEmpty() || !QDir().mkpath(options_.profileDir))
        return OpenResult::NotStarted;
    // Only the owner may read, write or enter the profile directory; the result of the call is not
    // checked.
    QFile::setPermissions(options_.profileDir,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Logons filled in this profile are never offered for saving in the browser's own store.
    if (const Status sealed = sealProfilePreferences(options_.profileDir); !sealed) {
        qWarning("The browser is not started: its profile's preferences: %s",
                 qPrintable(sealed.error()));
        return OpenResult::NotStarted;
    }
    if (!pipe_.start(program_, startArguments()))
        return OpenResult::NotStarted;
    // started_ keeps the path actually run, so a later setProgram does not change what
    // runningProgram or fullProgramPath report.
    started_ = program_;
    lastOpened_.clear();
    order_.clear(); // the tabs of an earlier run stay behind as gone
    if (!navigateFirstTab(address)) {
        // With no first tab found within the wait, the browser is stopped again rather than left
        // running unreached.
        pipe_.stop();
        return OpenResult::NotStarted;
    }
    return OpenResult::Opened;
}

Result<QJsonObject> RemoteBrowser::call(const QString& method, const QJsonObject& params,
                                        const QString& sessionId) {
    // Every call gets the same timeout; an empty sessionId addresses the browser itself, not a
    // tab.
    return pipe_.call(method, params, sessionId, options_.callTimeoutMs);
}

void RemoteBrowser::onEvent(const devtools::Message& event) {
    // Runtime events of a session go only to the page holding that session id and are not examined
    // further.
    if (!event.sessionId.isEmpty() && event.method.startsWith(QLatin1String("Runtime."))) {
        for (auto& [id, page] : pages_)
            if (page->sessionId_ == event.sessionId)
                page->onRuntimeEvent(event);
        return;
    }
    if (const std::optional<QString> target = devtools::destroyedTarget(event)) {
        const auto it = pages_.find(*target);
        if (it == pages_.end())
            return;
        // Only targetDestroyed marks the page gone; any other event destroyedTarget names just
        // clears the session so the next call attaches again.
        if (event.method == QLatin1String("Target.targetDestroyed"))
            it->second->gone_ = true;
        else
            it->second->sessionId_.clear(); // detached only: attach again when next asked
        // The cached world is dropped in both cases.
        it->second->forgetWorld();
    }
}

std::vector<ShellBrowserWindow*> RemoteBrowser::windows() {
    std::vector<ShellBrowserWindow*> out;
    if (!pipe_.running())
        return out;
    const Result<QJsonObject> listed = call(QStringLiteral("Target.getTargets"), {});
    if (!listed)
        return out;
    // order_ is rebuilt from each successful listing; a failed listing leaves it untouched.
    order_.clear();
    std::map<QString, bool> seen;
    for (const devtools::TargetInfo& t : devtools::parseTargets(*listed)) {
        if (t.type != QLatin1String("page"))
            continue;
        RemotePage* page = pageFor(t.targetId);
        page->title_ = t.title;
        seen[t.targetId] = true;
        order_.push_back(page);
        out.push_back(page);
    }
    // Every known page missing from this listing is marked gone.
    for (auto& [id, page] : pages_)
        if (!seen.count(id))
            page->gone_ = true;
    return out;
}

RemotePage* RemoteBrowser::lastOpenedTab() {
    const auto it = pages_.find(lastOpened_);
    // An empty id, an unknown one and a page marked gone all give null.
    if (lastOpened_.isEmpty() || it == pages_.end() || it->second->gone())
        return nullptr;
    return it->second.get();
}

RemotePage* RemoteBrowser::focusedPage() {
    for (ShellBrowserWindow* w : windows()) {
        // windows() only hands out RemotePage pointers, so the downcast holds; each tab runs the
        // "focus" operation in list order and the first that answers true wins.
        auto* page = static_cast<RemotePage*>(w);
        if (page->hasFocus())
            return page;
    }
    return nullptr;
}

} // namespace vqx
