#include "logon/RemoteBrowser.h"

#include "logon/BrowserChoice.h"
#include "logon/PageScript.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>

#include <unistd.h>

namespace vqx {

namespace {

QLatin1String key(const char* k) {
    return QLatin1String(k);
}

std::optional<QString> toText(const std::optional<QJsonValue>& v) {
    if (!v || !v->isString())
        return std::nullopt;
    return v->toString();
}

// Chromium names a context that went with a navigation so.
bool contextLost(const QString& error) {
    return error.contains(QLatin1String("context"), Qt::CaseInsensitive);
}

} // namespace

bool testNoSandboxRequested() {
    return ::geteuid() == 0 && qEnvironmentVariable(kTestNoSandboxVariable) == QLatin1String("1");
}

// ---- one tab ---------------------------------------------------------------------------------

RemotePage::RemotePage(RemoteBrowser& browser, QString targetId)
    : browser_(browser), targetId_(std::move(targetId)) {}

std::optional<QString> RemotePage::fullProgramPath() {
    if (gone_)
        return std::nullopt;
    return browser_.started_;
}

std::optional<QString> RemotePage::locationName() {
    if (gone_)
        return std::nullopt;
    return title_;
}

std::optional<QString> RemotePage::locationUrl() {
    // The address of the document the tab shows now: while a navigation is under way the
    // browser's target list already names the next address, and its page is not there yet.
    const std::optional<QJsonObject> frame = mainFrame();
    if (!frame)
        return std::nullopt;
    return frame->value(key("url")).toString() + frame->value(key("urlFragment")).toString();
}

std::optional<QJsonObject> RemotePage::mainFrame() {
    if (gone_)
        return std::nullopt;
    if (sessionId_.isEmpty()) {
        const Result<QJsonObject> attached =
            browser_.call(QStringLiteral("Target.attachToTarget"),
                          QJsonObject{{key("targetId"), targetId_}, {key("flatten"), true}});
        if (!attached)
            return std::nullopt;
        sessionId_ = attached->value(key("sessionId")).toString();
        if (sessionId_.isEmpty())
            return std::nullopt;
    }
    const Result<QJsonObject> tree =
        browser_.call(QStringLiteral("Page.getFrameTree"), {}, sessionId_);
    if (!tree) {
        sessionLost(tree.error());
        return std::nullopt;
    }
    return tree->value(key("frameTree")).toObject().value(key("frame")).toObject();
}

void RemotePage::sessionLost(const QString& error) {
    // A session the browser no longer knows is attached afresh on the next call.
    if (error.contains(QLatin1String("session"), Qt::CaseInsensitive) ||
        error.contains(QLatin1String("gone"), Qt::CaseInsensitive)) {
        sessionId_.clear();
        contextId_ = 0;
        worldKey_.clear();
    }
}

std::optional<int> RemotePage::isolatedContext() {
    const std::optional<QJsonObject> frame = mainFrame();
    if (!frame)
        return std::nullopt;
    const QString frameId = frame->value(key("id")).toString();
    const QString world = frameId + QLatin1Char('/') + frame->value(key("loaderId")).toString();
    if (frameId.isEmpty())
        return std::nullopt;
    if (world == worldKey_ && contextId_ != 0)
        return contextId_;
    const Result<QJsonObject> created = browser_.call(
        QStringLiteral("Page.createIsolatedWorld"),
        QJsonObject{{key("frameId"), frameId}, {key("worldName"), QStringLiteral("vellumark")}},
        sessionId_);
    if (!created)
        return std::nullopt;
    const int context = created->value(key("executionContextId")).toInt();
    if (context == 0)
        return std::nullopt;
    worldKey_ = world;
    contextId_ = context;
    return context;
}

std::optional<QJsonValue> RemotePage::run(const char* op, const QJsonObject& args) {
    // A navigation between two calls takes the context with it: one more try in the new one.
    for (int attempt = 0; attempt < 2 && !gone_; ++attempt) {
        const std::optional<int> context = isolatedContext();
        if (!context)
            return std::nullopt;
        const QJsonObject argument{{key("value"), pagescript::arguments(op, args)}};
        const Result<QJsonObject> reply = browser_.call(
            QStringLiteral("Runtime.callFunctionOn"),
            QJsonObject{{key("functionDeclaration"), QLatin1String(pagescript::functionText())},
                        {key("executionContextId"), *context},
                        {key("arguments"), QJsonArray{argument}},
                        {key("returnByValue"), true}},
            sessionId_);
        if (!reply) {
            contextId_ = 0;
            worldKey_.clear();
            sessionLost(reply.error());
            if (contextLost(reply.error()))
                continue;
            return std::nullopt;
        }
        const std::optional<QJsonValue> value = devtools::evaluatedValue(*reply);
        if (!value || !value->isString())
            return std::nullopt;
        return pagescript::resultOf(value->toString());
    }
    return std::nullopt;
}

std::optional<QString> RemotePage::readyState() {
    return toText(run("readyState", {}));
}

std::optional<QString> RemotePage::url() {
    return toText(run("url", {}));
}

bool RemotePage::hasFocus() {
    const std::optional<QJsonValue> r = run("focus", {});
    return r && r->toBool();
}

std::optional<std::vector<FormElement>> RemotePage::formElements() {
    const std::optional<QJsonValue> r = run("forms", {});
    if (!r || !r->isArray())
        return std::nullopt;
    std::vector<FormElement> out;
    for (const QJsonValue& v : r->toArray())
        if (std::optional<FormElement> e = pagescript::toElement(v))
            out.push_back(std::move(*e));
    return out;
}

std::optional<FormElement> RemotePage::activeElement() {
    const std::optional<QJsonValue> r = run("active", {});
    return r ? pagescript::toElement(*r) : std::nullopt;
}

bool RemotePage::setFormElementValue(const FormElement& which, const QString& value,
                                     const QString& requiredOrigin) {
    if (which.form < 0 || which.element < 0)
        return false;
    const std::optional<QJsonValue> r =
        run("setForm", pagescript::setFormArgs(which, value, requiredOrigin));
    return r && r->toBool();
}

bool RemotePage::setActiveElementValue(const QString& value, const QString& expectedType,
                                       const QString& requiredOrigin) {
    const std::optional<QJsonValue> r =
        run("setActive", pagescript::setActiveArgs(value, expectedType, requiredOrigin));
    return r && r->toBool();
}

// ---- the browser -----------------------------------------------------------------------------

RemoteBrowser::RemoteBrowser(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)) {
    connect(&pipe_, &DevToolsPipe::eventReceived, this, &RemoteBrowser::onEvent);
    connect(&pipe_, &DevToolsPipe::ended, this, [this] {
        for (auto& [id, page] : pages_)
            page->gone_ = true;
        order_.clear();
    });
}

RemoteBrowser::~RemoteBrowser() {
    pipe_.disconnect(this);
    pipe_.stop();
}

QStringList RemoteBrowser::startArguments() const {
    QStringList args{QStringLiteral("--remote-debugging-pipe"),
                     QStringLiteral("--user-data-dir=") + options_.profileDir,
                     QStringLiteral("--no-first-run"),
                     QStringLiteral("--no-default-browser-check")};
    if (options_.headless)
        args << QStringLiteral("--headless=new");
    if (options_.noSandbox || testNoSandboxRequested())
        args << QStringLiteral("--no-sandbox");
    return args;
}

RemoteBrowser::OpenResult RemoteBrowser::open(const QString& url, bool newWindow) {
    const QString address = openableUrl(url);
    if (address.isEmpty())
        return OpenResult::Refused;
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
    if (program_.isEmpty() || options_.profileDir.isEmpty() || !QDir().mkpath(options_.profileDir))
        return OpenResult::NotStarted;
    QFile::setPermissions(options_.profileDir,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The address is one argument of the list, after the switches, never a command line.
    if (!pipe_.start(program_, startArguments() << address))
        return OpenResult::NotStarted;
    started_ = program_;
    lastOpened_.clear();
    order_.clear(); // the tabs of an earlier run stay behind as gone
    return OpenResult::Opened;
}

Result<QJsonObject> RemoteBrowser::call(const QString& method, const QJsonObject& params,
                                        const QString& sessionId) {
    return pipe_.call(method, params, sessionId, options_.callTimeoutMs);
}

void RemoteBrowser::onEvent(const devtools::Message& event) {
    if (const std::optional<QString> target = devtools::destroyedTarget(event)) {
        const auto it = pages_.find(*target);
        if (it == pages_.end())
            return;
        if (event.method == QLatin1String("Target.targetDestroyed"))
            it->second->gone_ = true;
        else
            it->second->sessionId_.clear(); // detached only: attach again when next asked
        it->second->contextId_ = 0;
    }
}

std::vector<ShellBrowserWindow*> RemoteBrowser::windows() {
    std::vector<ShellBrowserWindow*> out;
    if (!pipe_.running())
        return out;
    const Result<QJsonObject> listed = call(QStringLiteral("Target.getTargets"), {});
    if (!listed)
        return out;
    order_.clear();
    std::map<QString, bool> seen;
    for (const devtools::TargetInfo& t : devtools::parseTargets(*listed)) {
        if (t.type != QLatin1String("page"))
            continue;
        auto& page = pages_[t.targetId];
        if (!page)
            page = std::make_unique<RemotePage>(*this, t.targetId);
        page->title_ = t.title;
        seen[t.targetId] = true;
        order_.push_back(page.get());
        out.push_back(page.get());
    }
    for (auto& [id, page] : pages_)
        if (!seen.count(id))
            page->gone_ = true;
    return out;
}

RemotePage* RemoteBrowser::lastOpenedTab() {
    const auto it = pages_.find(lastOpened_);
    if (lastOpened_.isEmpty() || it == pages_.end() || it->second->gone())
        return nullptr;
    return it->second.get();
}

RemotePage* RemoteBrowser::focusedPage() {
    for (ShellBrowserWindow* w : windows()) {
        auto* page = static_cast<RemotePage*>(w);
        if (page->hasFocus())
            return page;
    }
    return nullptr;
}

} // namespace vqx
