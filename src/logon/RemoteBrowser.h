#pragma once

#include "logon/DevToolsPipe.h"
#include "logon/DrivenBrowser.h"
#include "logon/ScriptedPage.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace vqx {

class RemoteBrowser;

// One tab of the driven browser: a window of the shell's collection and its document. Page
// calls run the page script in an isolated world of the tab's main frame, the arguments handed
// over as a JSON value, never as script text. The world is addressed by its unique id, which
// names no other context, ever: a numeric context id is a per-process counter, and after a
// navigation to another site it can name that site's own main world. A tab that has closed
// answers nothing.
class RemotePage final : public ShellBrowserWindow, public ScriptedPageDocument {
public:
    RemotePage(RemoteBrowser& browser, QString targetId);

    // ShellBrowserWindow
    PageDocument* document() override { return gone_ ? nullptr : this; }
    std::optional<QString> fullProgramPath() override;
    std::optional<quint64> windowHandle() override { return std::nullopt; } // none over DevTools
    std::optional<QString> locationName() override;
    std::optional<QString> locationUrl() override;
    QString tabId() const override { return targetId_; }

    const QString& targetId() const { return targetId_; }
    bool gone() const { return gone_; }

    // Tests: the isolated world cached now, and one page call in a given world without first
    // asking which document the tab shows (as a call goes out when a navigation commits
    // between that question and the call).
    const QString& cachedWorld() const { return worldUnique_; }
    std::optional<QJsonValue> runInWorld(const QString& world, const char* op,
                                         const QJsonObject& args);

private:
    friend class RemoteBrowser;
    std::optional<QJsonValue> run(const char* op, const QJsonObject& args) override;
    // Result: the page's answer; failure: the call failed (its error text).
    Result<std::optional<QJsonValue>> callIn(const QString& world, const char* op,
                                             const QJsonObject& args);
    std::optional<QString> isolatedWorld();
    std::optional<QJsonObject> mainFrame();
    bool attach();
    void sessionLost(const QString& error);
    void forgetWorld();
    void onRuntimeEvent(const devtools::Message& event);

    RemoteBrowser& browser_;
    QString targetId_;
    QString title_;
    QString sessionId_;
    QString worldKey_;                         // frame and loader the cached world belongs to
    QString worldUnique_;                      // the cached world's unique context id
    std::map<qint64, QString> isolatedWorlds_; // our worlds' numeric ids to unique ids
    bool gone_ = false;
};

// The collection of the driven browser's tabs (BrowserShell) and the browser itself: started by
// the program with a profile directory of its own and `--remote-debugging-pipe`, and never with
// a debugging port. The sandbox stays on; only tests running as root turn it off.
class RemoteBrowser final : public QObject, public DrivenBrowser {
    Q_OBJECT
public:
    struct Options {
        QString profileDir; // the program's own profile for the browser
        int callTimeoutMs = 5000;
        bool headless = false;     // tests
        bool noSandbox = false;    // tests running as root only
        QStringList testArguments; // tests: more switches (a host resolver rule)
    };
    explicit RemoteBrowser(Options options, QObject* parent = nullptr);
    ~RemoteBrowser() override;

    // The program to start (a Chromium-family browser). A change takes effect at the next start.
    void setProgram(const QString& path) override { program_ = path; }
    const QString& program() const { return program_; }
    // The program that runs now (empty when none does).
    QString runningProgram() const override { return pipe_.running() ? started_ : QString(); }
    bool running() const override { return pipe_.running(); }
    qint64 processId() const { return pipe_.processId(); }

    // Opens the address: starts the browser and sends its first tab there, or opens it in a new
    // tab (or window) of the running browser. Only web and local file addresses are opened, and
    // always over the pipe: the address never goes on the command line, where every process
    // could read it.
    OpenResult open(const QString& url, bool newWindow = false) override;

    // The tabs now open, in the browser's order. Valid until the browser object goes (a tab
    // that closes stays behind as a page that answers nothing).
    std::vector<ShellBrowserWindow*> windows() override;
    // The tab the last open() made in the running browser, while it is open; null otherwise
    // (also right after a start, when the browser's first tab is the only one).
    RemotePage* lastOpenedTab() override;
    // The tab whose document has the keyboard focus, or null.
    RemotePage* focusedPage();
    ShellBrowserWindow* focusedTab() override { return focusedPage(); }

    // Ends the browser (the program is closing).
    void stop() override { pipe_.stop(); }

    // The arguments the browser is started with (it starts on a blank page).
    QStringList startArguments() const;
    // Turns the browser's own password saving and form autofill off in the profile's
    // preferences, keeping everything else in them; done before every start, so a user who
    // turned them on in that profile finds them off again. The old file stays whole when the new
    // one cannot be written.
    static Status sealProfilePreferences(const QString& profileDir);

private:
    friend class RemotePage;
    Result<QJsonObject> call(const QString& method, const QJsonObject& params,
                             const QString& sessionId = {});
    void onEvent(const devtools::Message& event);
    bool navigateFirstTab(const QString& address);
    // The page object of a tab, made the first time the tab is seen.
    RemotePage* pageFor(const QString& targetId);

    Options options_;
    QString program_;
    QString started_;
    QString lastOpened_; // target id
    DevToolsPipe pipe_;
    std::map<QString, std::unique_ptr<RemotePage>> pages_;
    std::vector<RemotePage*> order_;
};

// Tests running as root set this to start the browser without its sandbox; it is honoured only
// for the root user, never read from the settings.
inline constexpr char kTestNoSandboxVariable[] = "VQX_TEST_CHROMIUM_NO_SANDBOX";
bool testNoSandboxRequested();

} // namespace vqx
