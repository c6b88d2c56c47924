#pragma once

#include "logon/BrowserShell.h"
#include "logon/DevToolsPipe.h"
#include "logon/PageDocument.h"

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
// over as a JSON value, never as script text. A tab that has closed answers nothing.
class RemotePage final : public ShellBrowserWindow, public PageDocument {
public:
    RemotePage(RemoteBrowser& browser, QString targetId);

    // ShellBrowserWindow
    PageDocument* document() override { return gone_ ? nullptr : this; }
    std::optional<QString> fullProgramPath() override;
    std::optional<quint64> windowHandle() override { return std::nullopt; } // none over DevTools
    std::optional<QString> locationName() override;
    std::optional<QString> locationUrl() override;

    // PageDocument
    std::optional<QString> readyState() override;
    std::optional<QString> url() override;
    std::optional<std::vector<FormElement>> formElements() override;
    std::optional<FormElement> activeElement() override;
    bool setFormElementValue(const FormElement& which, const QString& value,
                             const QString& requiredOrigin) override;
    bool setActiveElementValue(const QString& value, const QString& expectedType,
                               const QString& requiredOrigin) override;

    // The tab's document has the keyboard focus.
    bool hasFocus();

    const QString& targetId() const { return targetId_; }
    bool gone() const { return gone_; }

private:
    friend class RemoteBrowser;
    std::optional<QJsonValue> run(const char* op, const QJsonObject& args);
    std::optional<int> isolatedContext();
    std::optional<QJsonObject> mainFrame();
    void sessionLost(const QString& error);

    RemoteBrowser& browser_;
    QString targetId_;
    QString title_;
    QString sessionId_;
    QString worldKey_; // frame and loader the cached context belongs to
    int contextId_ = 0;
    bool gone_ = false;
};

// The collection of the driven browser's tabs (BrowserShell) and the browser itself: started by
// the program with a profile directory of its own and `--remote-debugging-pipe`, and never with
// a debugging port. The sandbox stays on; only tests running as root turn it off.
class RemoteBrowser final : public QObject, public BrowserShell {
    Q_OBJECT
public:
    struct Options {
        QString profileDir; // the program's own profile for the browser
        int callTimeoutMs = 5000;
        bool headless = false;  // tests
        bool noSandbox = false; // tests running as root only
    };
    enum class OpenResult { Opened, Refused, NotStarted };

    explicit RemoteBrowser(Options options, QObject* parent = nullptr);
    ~RemoteBrowser() override;

    // The program to start (a Chromium-family browser). A change takes effect at the next start.
    void setProgram(const QString& path) { program_ = path; }
    const QString& program() const { return program_; }
    // The program that runs now (empty when none does).
    QString runningProgram() const { return pipe_.running() ? started_ : QString(); }
    bool running() const { return pipe_.running(); }
    qint64 processId() const { return pipe_.processId(); }

    // Opens the address: starts the browser with it, or in a new tab (or window) of the running
    // browser. Only web and local file addresses are opened.
    OpenResult open(const QString& url, bool newWindow = false);

    // The tabs now open, in the browser's order. Valid until the browser object goes (a tab
    // that closes stays behind as a page that answers nothing).
    std::vector<ShellBrowserWindow*> windows() override;
    // The tab the last open() made in the running browser, while it is open; null otherwise
    // (also right after a start, when the browser's first tab is the only one).
    RemotePage* lastOpenedTab();
    // The tab whose document has the keyboard focus, or null.
    RemotePage* focusedPage();

    // Ends the browser (the program is closing).
    void stop() { pipe_.stop(); }

    // The arguments the browser is started with (without the address).
    QStringList startArguments() const;

private:
    friend class RemotePage;
    Result<QJsonObject> call(const QString& method, const QJsonObject& params,
                             const QString& sessionId = {});
    void onEvent(const devtools::Message& event);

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
