#include "logon/BidiBrowser.h"

#include "logon/BrowserChoice.h"
#include "logon/PageScript.h"

#include "base/Module1.h"
#include "crypto/Ansi.h"
#include "fs/FileIo.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkRequest>
#include <QUrl>

#include <csignal>
#include <sys/prctl.h>

namespace vqx {

namespace {

QLatin1String key(const char* k) {
    return QLatin1String(k);
}

// The sandbox the program's page calls run in; the page's own scripts cannot reach it.
constexpr char kSandbox[] = "vellumark";

// What a tab's title is read with: the sandbox sees the document through its own view, not
// through anything the page redefined.
constexpr char kTitleFunction[] = "function () { return String(document.title); }";

// The browser's events that wake the waits.
const char* const kEvents[] = {"browsingContext.load", "browsingContext.domContentLoaded",
                               "browsingContext.navigationStarted",
                               "browsingContext.contextDestroyed"};

// The profile's user.js: the browser reads it at every start and it wins over what the
// browser saved. Offering to save passwords, filling saved ones and forms, and what would
// otherwise open pages or ask the user at a start.
constexpr char kUserJs[] = R"(// Written by Vellumark QX at every start of this profile.
user_pref("signon.rememberSignons", false);
user_pref("signon.autofillForms", false);
user_pref("signon.generation.enabled", false);
user_pref("signon.management.page.breach-alerts.enabled", false);
user_pref("browser.formfill.enable", false);
user_pref("extensions.formautofill.addresses.enabled", false);
user_pref("extensions.formautofill.creditCards.enabled", false);
user_pref("browser.shell.checkDefaultBrowser", false);
user_pref("browser.startup.homepage_override.mstone", "ignore");
user_pref("browser.aboutwelcome.enabled", false);
user_pref("startup.homepage_welcome_url", "");
user_pref("datareporting.policy.dataSubmissionEnabled", false);
user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);
user_pref("browser.tabs.warnOnClose", false);
user_pref("remote.active-protocols", 1);
)";

} // namespace

// ---- one tab ---------------------------------------------------------------------------------

BidiPage::BidiPage(BidiBrowser& browser, QString context)
    : browser_(browser), context_(std::move(context)) {}

std::optional<QString> BidiPage::fullProgramPath() {
    if (gone_)
        return std::nullopt;
    return browser_.started_;
}

std::optional<QString> BidiPage::locationName() {
    return callText(QLatin1String(kTitleFunction), {});
}

std::optional<QString> BidiPage::locationUrl() {
    if (gone_)
        return std::nullopt;
    // The committed document's address, as the tree tells it now.
    const std::optional<std::vector<std::pair<QString, QString>>> tops = browser_.topContexts();
    if (!tops)
        return std::nullopt;
    for (const auto& [context, address] : *tops)
        if (context == context_) {
            url_ = address;
            return address;
        }
    return std::nullopt;
}

std::optional<QString> BidiPage::callText(const QString& function, const QJsonArray& arguments) {
    // A navigation that commits during the call takes its realm along: one more try in the
    // new document.
    for (int attempt = 0; attempt < 2 && !gone_; ++attempt) {
        QJsonObject params{{key("functionDeclaration"), function},
                           {key("awaitPromise"), false},
                           {key("target"), QJsonObject{{key("context"), context_},
                                                       {key("sandbox"), QLatin1String(kSandbox)}}},
                           {key("arguments"), arguments},
                           {key("resultOwnership"), QLatin1String("none")}};
        const Result<QJsonObject> reply =
            browser_.call(QStringLiteral("script.callFunction"), params);
        if (reply)
            return bidi::stringResult(*reply);
        if (reply.error().startsWith(QLatin1String("no such frame")))
            gone_ = gone_ || !browser_.running();
    }
    return std::nullopt;
}

std::optional<QJsonValue> BidiPage::run(const char* op, const QJsonObject& args) {
    QJsonArray arguments{bidi::localValue(pagescript::arguments(op, args))};
    const std::optional<QString> answer =
        callText(QLatin1String(pagescript::functionText()), arguments);
    if (!answer)
        return std::nullopt;
    return pagescript::resultOf(*answer);
}

// ---- the browser -----------------------------------------------------------------------------

BidiBrowser::BidiBrowser(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)) {}

BidiBrowser::~BidiBrowser() {
    stop();
}

bool BidiBrowser::running() const {
    return process_ && process_->state() != QProcess::NotRunning && socket_ &&
           socket_->state() == QAbstractSocket::ConnectedState && session_;
}

qint64 BidiBrowser::processId() const {
    return process_ ? process_->processId() : 0;
}

QStringList BidiBrowser::startArguments() const {
    // Port 0: the system picks a free one; the remote agent listens on 127.0.0.1 only. The
    // first tab starts blank; the address follows over the connection.
    QStringList args{QStringLiteral("--no-remote"), QStringLiteral("--profile"),
                     options_.profileDir, QStringLiteral("--remote-debugging-port"),
                     QStringLiteral("0")};
    if (options_.headless)
        args << QStringLiteral("--headless");
    args << QStringLiteral("about:blank");
    return args;
}

Status BidiBrowser::sealProfilePreferences(const QString& profileDir) {
    return writeFileAtomic(profileDir + QStringLiteral("/user.js"), QByteArray(kUserJs));
}

bool BidiBrowser::start() {
    if (program_.isEmpty() || options_.profileDir.isEmpty())
        return false;
    if (const Status made = makeOwnerDir(options_.profileDir); !made) {
        qWarning("The browser is not started: its profile: %s", qPrintable(made.error()));
        return false;
    }
    QFile::setPermissions(options_.profileDir,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Logons filled in this profile are never offered for saving in the browser's own store.
    if (const Status sealed = sealProfilePreferences(options_.profileDir); !sealed) {
        qWarning("The browser is not started: its profile's preferences: %s",
                 qPrintable(sealed.error()));
        return false;
    }
    process_ = std::make_unique<QProcess>();
    process_->setProcessChannelMode(QProcess::MergedChannels);
    // The browser ends with the program even when the program is killed: no port stays open.
    process_->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    output_.clear();
    port_ = 0;
    connect(process_.get(), &QProcess::readyReadStandardOutput, this, &BidiBrowser::onOutput);
    connect(process_.get(), &QProcess::finished, this, &BidiBrowser::ended);
    process_->start(program_, startArguments());
    if (!process_->waitForStarted(options_.startTimeoutMs))
        return false;
    WaitMsOrUntil(options_.startTimeoutMs, [this] {
        return port_ != 0 || !process_ || process_->state() == QProcess::NotRunning;
    });
    if (port_ == 0)
        return false;
    // The session is taken at once: while it lives, nobody else can have one.
    socket_ = std::make_unique<QWebSocket>();
    socket_->setMaxAllowedIncomingMessageSize(64 * 1024 * 1024);
    connect(socket_.get(), &QWebSocket::textMessageReceived, this, &BidiBrowser::onMessage);
    connect(socket_.get(), &QWebSocket::disconnected, this, &BidiBrowser::ended);
    socket_->open(QUrl(QStringLiteral("ws://127.0.0.1:%1/session").arg(port_)));
    WaitMsOrUntil(options_.callTimeoutMs, [this] {
        return !socket_ || socket_->state() == QAbstractSocket::ConnectedState ||
               socket_->state() == QAbstractSocket::UnconnectedState;
    });
    if (!socket_ || socket_->state() != QAbstractSocket::ConnectedState)
        return false;
    session_ = true; // for call(); taken back below when the browser says no
    const Result<QJsonObject> made =
        call(QStringLiteral("session.new"), QJsonObject{{key("capabilities"), QJsonObject{}}});
    if (!made) {
        qWarning("The browser refused the session: %s", qPrintable(made.error()));
        session_ = false;
        return false;
    }
    QJsonArray events;
    for (const char* e : kEvents)
        events.append(QLatin1String(e));
    // Without the events the waits still end by their own checks: no reason to refuse the browser.
    static_cast<void>(
        call(QStringLiteral("session.subscribe"), QJsonObject{{key("events"), events}}));
    started_ = program_;
    return true;
}

void BidiBrowser::onOutput() {
    if (!process_)
        return;
    const QByteArray bytes = process_->readAllStandardOutput();
    if (port_ != 0)
        return; // the rest of the browser's chatter is not kept
    output_.append(bytes);
    qsizetype end;
    while ((end = output_.indexOf('\n')) >= 0) {
        const QByteArray line = output_.left(end);
        output_.remove(0, end + 1);
        if (const quint16 port = bidi::listeningPort(line.trimmed())) {
            port_ = port;
            output_.clear();
            return;
        }
    }
    if (output_.size() > 64 * 1024)
        output_.clear();
}

void BidiBrowser::ended() {
    session_ = false;
    for (auto& [context, page] : pages_)
        page->gone_ = true;
    for (auto& [id, outcome] : pending_)
        if (!outcome) {
            bidi::Message gone;
            gone.kind = bidi::Message::Kind::Error;
            gone.error = QStringLiteral("the browser is gone");
            outcome = gone;
        }
}

void BidiBrowser::stop() {
    if (!process_)
        return;
    if (running()) {
        // Closing the browser over the connection lets it end its child processes itself.
        const qint64 id = nextId_++;
        socket_->sendTextMessage(
            QString::fromUtf8(bidi::buildCommand(id, QStringLiteral("browser.close"))));
        socket_->flush();
    }
    if (!process_->waitForFinished(3000)) {
        process_->terminate();
        if (!process_->waitForFinished(3000)) {
            process_->kill();
            process_->waitForFinished(3000);
        }
    }
    if (socket_) {
        socket_->disconnect(this);
        socket_->abort();
    }
    process_->disconnect(this);
    ended();
    socket_.reset();
    process_.reset();
    port_ = 0;
}

void BidiBrowser::post(const QString& method, const QJsonObject& params) {
    if (!socket_ || socket_->state() != QAbstractSocket::ConnectedState || !session_)
        return;
    // Its answer matches no waiting call and is dropped.
    socket_->sendTextMessage(QString::fromUtf8(bidi::buildCommand(nextId_++, method, params)));
}

Result<QJsonObject> BidiBrowser::call(const QString& method, const QJsonObject& params) {
    if (!socket_ || socket_->state() != QAbstractSocket::ConnectedState || !session_)
        return Result<QJsonObject>::failure(QStringLiteral("the browser is not running"));
    const qint64 id = nextId_++;
    pending_[id] = std::nullopt;
    QByteArray bytes = bidi::buildCommand(id, method, params);
    QString text = QString::fromUtf8(bytes);
    // Commands carry the values written into pages: our copies go once sent.
    wipe(bytes);
    socket_->sendTextMessage(text);
    wipe(text);
    WaitMsOrUntil(options_.callTimeoutMs, [this, id] {
        const auto it = pending_.find(id);
        return it == pending_.end() || it->second.has_value();
    });
    const auto it = pending_.find(id);
    if (it == pending_.end())
        return Result<QJsonObject>::failure(QStringLiteral("lost call"));
    const std::optional<bidi::Message> answer = std::move(it->second);
    pending_.erase(it);
    if (!answer)
        return Result<QJsonObject>::failure(QStringLiteral("timed out"));
    if (answer->kind == bidi::Message::Kind::Reply)
        return answer->result;
    return Result<QJsonObject>::failure(answer->error + QStringLiteral(": ") +
                                        answer->errorMessage);
}

void BidiBrowser::onMessage(const QString& text) {
    QByteArray bytes = text.toUtf8();
    const bidi::Message message = bidi::parseMessage(bytes);
    wipe(bytes); // answers carry the values read from pages
    switch (message.kind) {
    case bidi::Message::Kind::Reply:
    case bidi::Message::Kind::Error: {
        const auto it = pending_.find(message.id);
        if (it != pending_.end())
            it->second = message;
        break;
    }
    case bidi::Message::Kind::Event: {
        const QString gone = bidi::destroyedContext(message);
        if (!gone.isEmpty())
            if (const auto it = pages_.find(gone); it != pages_.end())
                it->second->gone_ = true;
        Q_EMIT pageEvent();
        break;
    }
    case bidi::Message::Kind::Invalid:
        break;
    }
}

BidiPage* BidiBrowser::pageFor(const QString& context) {
    std::unique_ptr<BidiPage>& page = pages_[context];
    if (!page)
        page = std::make_unique<BidiPage>(*this, context);
    return page.get();
}

std::optional<std::vector<std::pair<QString, QString>>> BidiBrowser::topContexts() {
    const Result<QJsonObject> tree =
        call(QStringLiteral("browsingContext.getTree"), QJsonObject{{key("maxDepth"), 0}});
    if (!tree)
        return std::nullopt;
    std::vector<std::pair<QString, QString>> out;
    for (const QJsonValue& v : tree->value(key("contexts")).toArray()) {
        const QJsonObject c = v.toObject();
        out.emplace_back(c.value(key("context")).toString(), c.value(key("url")).toString());
    }
    return out;
}

BidiBrowser::OpenResult BidiBrowser::open(const QString& url, bool newWindow) {
    const QString address = openableUrl(url);
    if (address.isEmpty())
        return OpenResult::Refused;
    QString context;
    if (running()) {
        const Result<QJsonObject> created =
            call(QStringLiteral("browsingContext.create"),
                 QJsonObject{{key("type"), QLatin1String(newWindow ? "window" : "tab")}});
        if (created)
            context = created->value(key("context")).toString();
        if (context.isEmpty())
            stop(); // the browser did not answer: start it afresh below
    }
    if (context.isEmpty()) {
        stop();
        if (!start()) {
            stop();
            return OpenResult::NotStarted;
        }
        // The first tab, blank.
        for (int waited = 0; waited <= options_.callTimeoutMs && context.isEmpty(); waited += 50) {
            const auto tops = topContexts();
            if (tops && !tops->empty())
                context = tops->front().first;
            else
                WaitMs(50);
        }
        if (context.isEmpty()) {
            stop();
            return OpenResult::NotStarted;
        }
    }
    pageFor(context)->gone_ = false;
    // In front with the keyboard focus, as a tab opened with its address would be.
    // Only for the user's eyes: a tab that stays behind is still filled.
    static_cast<void>(
        call(QStringLiteral("browsingContext.activate"), QJsonObject{{key("context"), context}}));
    // Not waited for: the answer comes only once the server has answered, and a slow site is
    // no reason to give up on the browser.
    post(QStringLiteral("browsingContext.navigate"),
         QJsonObject{{key("context"), context}, {key("url"), address}, {key("wait"), "none"}});
    lastOpened_ = context;
    return OpenResult::Opened;
}

std::vector<ShellBrowserWindow*> BidiBrowser::windows() {
    std::vector<ShellBrowserWindow*> out;
    if (!running())
        return out;
    const auto tops = topContexts();
    if (!tops)
        return out;
    std::map<QString, bool> seen;
    for (const auto& [context, address] : *tops) {
        BidiPage* page = pageFor(context);
        page->url_ = address;
        seen[context] = true;
        out.push_back(page);
    }
    for (auto& [context, page] : pages_)
        if (!seen.count(context))
            page->gone_ = true;
    return out;
}

BidiPage* BidiBrowser::lastOpenedTab() {
    const auto it = pages_.find(lastOpened_);
    if (lastOpened_.isEmpty() || it == pages_.end() || it->second->gone())
        return nullptr;
    return it->second.get();
}

BidiPage* BidiBrowser::focusedPage() {
    for (ShellBrowserWindow* w : windows()) {
        auto* page = static_cast<BidiPage*>(w);
        if (page->hasFocus())
            return page;
    }
    return nullptr;
}

} // namespace vqx
