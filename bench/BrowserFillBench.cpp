// How long the internal browser takes from a logon page's load-finished to both values set
// through its page document, against the 500 ms wait step of navigate-and-enter measured in
// the same run. A logon should be filled within a fifth of a step once the page is ready
// (counter step_fraction <= 0.2). Then a whole Auto-Enter on pages that draw their boxes late:
// a form drawn 2 s after the load, and the password box of a two-step logon drawn after the
// username was entered; the time from the box appearing to its value set, by the page's own
// clock (goal: step_fraction <= 0.1). Runs the real web engine (under xvfb-run, or offscreen).

#include "app/AppState.h"
#include "base/Module1.h"
#include "browser/BrowserPage.h"
#include "browser/InternalBrowser.h"
#include "browser/PageServer.h"
#include "logon/NavController.h"
#include "logon/PageDocument.h"
#include "support/ScriptedPresenter.h"
#include "support/SignInPages.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QWebEnginePage>

#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QWidget>

#include "EngineBenchMain.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

namespace {

const QByteArray kLogonPage = R"(<!DOCTYPE html><html><head><title>Sign in</title></head><body>
<form id="search"><input type="text" name="q" id="q"><input type="submit" value="Search"></form>
<form id="login" method="post">
<input type="hidden" name="csrf" id="csrf" value="a1b2c3">
<input type="text" name="username" id="username" autocomplete="username">
<input type="password" name="password" id="password" autocomplete="current-password">
<input type="checkbox" name="remember" id="remember">
<input type="submit" name="signin" id="signin" value="Sign in">
</form></body></html>)";

double measureStepMs() {
    QElapsedTimer t;
    t.start();
    vqx::WaitMs(500);
    return double(t.nsecsElapsed()) / 1e6;
}

void BM_WaitStep(benchmark::State& st) {
    for (auto _ : st)
        vqx::WaitMs(500);
}
BENCHMARK(BM_WaitStep)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LoadFinishedToFilled(benchmark::State& st) {
    PageServer server;
    server.page(QStringLiteral("/login"), kLogonPage);
    QWidget window;
    window.resize(800, 600);
    window.show();
    vqx::BrowserOptions options;
    vqx::InternalBrowser browser(options, &window);
    const QString url = server.url(QStringLiteral("/login"));
    const QString origin = server.origin();

    QElapsedTimer sinceLoad;
    QObject::connect(&browser, &vqx::InternalBrowser::pageLoadFinished,
                     [&](bool) { sinceLoad.start(); });
    double totalMs = 0;
    for (auto _ : st) {
        QSignalSpy finished(&browser, &vqx::InternalBrowser::pageLoadFinished);
        browser.navigate(url);
        if (!finished.wait(15000)) {
            st.SkipWithError("the page did not load");
            return;
        }
        vqx::PageDocument* doc = browser.document();
        bool user = false;
        bool pass = false;
        for (const vqx::FormElement& e :
             doc->formElements().value_or(std::vector<vqx::FormElement>{})) {
            const QString type = e.type.toLower();
            if (!user && type == QLatin1String("text") && e.name == QLatin1String("username") &&
                e.id == QLatin1String("username"))
                user = doc->setFormElementValue(e, QStringLiteral("ana@example.org"), origin);
            else if (!pass && type == QLatin1String("password") &&
                     e.name == QLatin1String("password") && e.id == QLatin1String("password"))
                pass = doc->setFormElementValue(e, QStringLiteral("s3cret pass"), origin);
            if (user && pass)
                break;
        }
        const double ms = double(sinceLoad.nsecsElapsed()) / 1e6;
        if (!user || !pass) {
            st.SkipWithError("the values were not set");
            return;
        }
        st.SetIterationTime(ms / 1000.0);
        totalMs += ms;
    }
    const double stepMs = measureStepMs();
    st.counters["step_ms"] = stepMs;
    st.counters["step_fraction"] = totalMs / double(st.iterations()) / stepMs;
}
BENCHMARK(BM_LoadFinishedToFilled)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

// The page stamps (performance.now()) when it draws its boxes and when each box gets its value.
const QByteArray kStamps = R"(<script>
window.stamps = {};
document.addEventListener('input', e => { stamps[e.target.id] = performance.now(); }, true);
function draw(html) { document.getElementById('slot').innerHTML = html; stamps.drawn = performance.now(); }
</script>)";

const QByteArray kLateForm =
    "<!doctype html><title>late</title><body><div id=slot></div>" + kStamps +
    "<script>setTimeout(() => draw('<input type=text name=login id=u><input type=password "
    "name=pw id=p>'), 2000);</script></body>";

const QByteArray kTwoStep =
    "<!doctype html><title>two-step</title><body><div id=slot><input type=email name=login "
    "id=u></div>" +
    kStamps +
    "<script>document.getElementById('u').addEventListener('input', () => setTimeout(() => "
    "draw('<input type=password name=pw id=p>'), 300));</script></body>";

QJsonObject pageStamps(QWebEnginePage* page) {
    QJsonObject out;
    bool done = false;
    page->runJavaScript(QStringLiteral("JSON.stringify(window.stamps || {})"),
                        [&](const QVariant& v) {
                            out = QJsonDocument::fromJson(v.toString().toUtf8()).object();
                            done = true;
                        });
    for (int i = 0; i < 500 && !done; ++i)
        vqx::WaitMs(10);
    return out;
}

// A whole Auto-Enter with the controller's own 500 ms step on a page of `body`: the time from
// the last box drawn to the last value set.
void autoEnterLateBoxes(benchmark::State& st, const QByteArray& body) {
    PageServer server;
    QWidget window;
    window.resize(800, 600);
    window.show();
    vqx::BrowserOptions options;
    vqx::InternalBrowser browser(options, &window);
    vqx::test::ScriptedPresenter presenter;
    vqx::AppState state;
    state.messages.setPresenter(&presenter);
    state.windowPassword = QStringLiteral("window pw");
    state.settings.LocalBrowser = 1;
    vqx::NavController nav(state);
    nav.setLocalBrowser(&browser);
    QObject::connect(&browser, &vqx::InternalBrowser::pageLoadFinished,
                     [&](bool) { nav.pageLoadFinished(); });

    double totalMs = 0;
    int n = 0;
    for (auto _ : st) {
        // A new address each time, so every round loads the page afresh.
        const QString path = QStringLiteral("/login?round=%1").arg(++n);
        server.page(path, body);
        const QString url = server.url(path);
        nav.startFromRow(
            vqx::test::logonSetRow(state, vqx::kAutoEnter, url, QStringLiteral("s3cret")),
            vqx::NavEntry::DoubleClick);
        const QJsonObject stamps = pageStamps(browser.page());
        if (!presenter.shown.empty() || !stamps.contains(QStringLiteral("u")) ||
            !stamps.contains(QStringLiteral("p")) || !stamps.contains(QStringLiteral("drawn"))) {
            const std::string why =
                "the page was not filled: " +
                (presenter.shown.empty() ? QJsonDocument(stamps).toJson(QJsonDocument::Compact)
                                         : presenter.shown[0].text.toUtf8())
                    .toStdString();
            st.SkipWithError(why.c_str());
            return;
        }
        const double filled = std::max(stamps.value(QStringLiteral("u")).toDouble(),
                                       stamps.value(QStringLiteral("p")).toDouble());
        const double ms = filled - stamps.value(QStringLiteral("drawn")).toDouble();
        st.SetIterationTime(ms / 1000.0);
        totalMs += ms;
    }
    const double stepMs = measureStepMs();
    st.counters["step_ms"] = stepMs;
    st.counters["step_fraction"] = totalMs / double(st.iterations()) / stepMs;
}

void BM_FormDrawnLateToFilled(benchmark::State& st) {
    autoEnterLateBoxes(st, kLateForm);
}
BENCHMARK(BM_FormDrawnLateToFilled)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_TwoStepPasswordToFilled(benchmark::State& st) {
    autoEnterLateBoxes(st, kTwoStep);
}
BENCHMARK(BM_TwoStepPasswordToFilled)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    return runEngineBenchmarks<QApplication>(argc, argv);
}
