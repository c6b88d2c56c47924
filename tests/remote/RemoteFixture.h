#pragma once

// A real Chromium driven over its DevTools pipe, against pages served on 127.0.0.1 by the test,
// with the logon controller of the program on top of it; and what the tests that run for both
// driven browsers (Chromium, Firefox) need to start either.

#include "app/AppState.h"
#include "browser/PageServer.h"
#include "logon/BidiBrowser.h"
#include "logon/NavController.h"
#include "logon/RemoteBrowser.h"
#include "support/ScriptedPresenter.h"
#include "support/SignInPages.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <unistd.h>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace vqx::test {

inline QString S(const char* s) {
    return QString::fromUtf8(s);
}

// A logon page: a search form first, then the logon form. `extra` goes into the body.
inline QByteArray logonPage(const char* title, const char* userValue = "",
                            const char* passValue = "", const char* extra = "") {
    return QByteArray("<!doctype html><title>") + title +
           "</title><body><form><input name=q id=q value=news></form>"
           "<form><input type=text name=login id=u value=\"" +
           userValue + "\"><input type=password name=pw id=p value=\"" + passValue + "\"></form>" +
           extra + "</body>";
}

// A driven browser as the tests meet it.
struct DrivenKind {
    const char* name;
    QStringList programs; // the programs it may be installed as
    bool firefox;         // over WebDriver BiDi; else Chromium over its DevTools pipe
    const char* titleEnd; // what the titles of its windows end with
};
inline void PrintTo(const DrivenKind& kind, std::ostream* os) {
    *os << kind.name;
}
inline const DrivenKind kDrivenChromium{
    "Chromium", {QStringLiteral("chromium")}, false, " - Chromium"};
inline const DrivenKind kDrivenFirefox{"Firefox",
                                       {QStringLiteral("firefox-esr"), QStringLiteral("firefox")},
                                       true,
                                       " \u2014 Mozilla Firefox"};
// The test names end with the browser's name.
inline std::string drivenName(const ::testing::TestParamInfo<DrivenKind>& info) {
    return info.param.name;
}

// The installed program of that browser, or "".
inline QString drivenProgram(const DrivenKind& kind) {
    for (const QString& name : kind.programs)
        if (const QString path = QStandardPaths::findExecutable(name); !path.isEmpty())
            return path;
    return {};
}

// That browser, started by `nav` (the settings' browser choice names it) with a profile in
// `profileDir`.
inline std::unique_ptr<DrivenBrowser> makeDriven(const DrivenKind& kind, const QString& program,
                                                 const QString& profileDir, bool headless,
                                                 AppState& state, NavController& nav) {
    std::unique_ptr<DrivenBrowser> made;
    if (kind.firefox) {
        BidiBrowser::Options options;
        options.profileDir = profileDir;
        options.headless = headless;
        auto firefox = std::make_unique<BidiBrowser>(options);
        nav.setFirefoxBrowser(firefox.get());
        made = std::move(firefox);
    } else {
        RemoteBrowser::Options options;
        options.profileDir = profileDir;
        options.headless = headless;
        // The browser's sandbox refuses root; only a test run by root turns it off.
        options.noSandbox = ::geteuid() == 0;
        auto chromium = std::make_unique<RemoteBrowser>(options);
        nav.setRemoteBrowser(chromium.get());
        made = std::move(chromium);
    }
    made->setProgram(program);
    state.settings.LocalBrowser = 0;
    state.settings.BrowserPath = program;
    state.settings.BrowserExeName = QFileInfo(program).fileName();
    return made;
}

class RemoteFixture : public ::testing::Test {
protected:
    // Headless for the DevTools tests; a window manager's test wants real windows.
    explicit RemoteFixture(bool headless = true) : headless_(headless) {}

    void SetUp() override {
        chromium = QStandardPaths::findExecutable(S("chromium"));
        if (chromium.isEmpty())
            GTEST_SKIP() << "chromium is not installed (scripts/setup installs it)";
        ASSERT_TRUE(server.listening());
        ASSERT_TRUE(profile.isValid());
        RemoteBrowser::Options options;
        options.profileDir = profile.filePath(S("Browser"));
        options.headless = headless_;
        // The browser's sandbox refuses root; only a test run by root turns it off.
        options.noSandbox = ::geteuid() == 0;
        options.testArguments = testArguments;
        browser = std::make_unique<RemoteBrowser>(options);
        browser->setProgram(chromium);
        state.messages.setPresenter(&presenter);
        state.windowPassword = S("window pw");
        state.settings.LocalBrowser = 0;
        state.settings.BrowserPath = chromium;
        state.settings.BrowserExeName = S("chromium");
        nav.setRemoteBrowser(browser.get());
        nav.setBrowserShell(browser.get());
        nav.setWaitStep(100);
    }
    void TearDown() override {
        if (browser)
            browser->stop();
    }

    // A list row of the set: its address, method and the recorded inputs of logonPage().
    ListRow row(qint16 method, const QString& url) {
        return logonSetRow(state, method, url, S("s3cret \"pass\""));
    }

    // The tab showing `path` of the server, waiting up to about 10 s for it.
    RemotePage* tabShowing(const QString& path) {
        for (int i = 0; i < 100; ++i) {
            for (ShellBrowserWindow* w : browser->windows())
                if (w->locationUrl().value_or(QString()) == server.url(path))
                    return static_cast<RemotePage*>(w);
            WaitMs(100);
        }
        return nullptr;
    }
    // The value of input `id` of a tab.
    static QString valueOf(RemotePage& page, const QString& id) {
        for (const FormElement& e : page.formElements().value_or(std::vector<FormElement>{}))
            if (e.id == id)
                return e.value;
        return S("<missing>");
    }

    bool headless_;
    QStringList testArguments; // set before SetUp
    QString chromium;
    PageServer server;
    QTemporaryDir profile;
    ScriptedPresenter presenter;
    AppState state;
    std::unique_ptr<RemoteBrowser> browser;
    NavController nav{state};
};

} // namespace vqx::test
