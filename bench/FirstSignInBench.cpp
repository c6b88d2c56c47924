// The first sign-in after an unlock as the user waits for it: from the double-click on a set to
// both values in the page, the internal browser not loaded before the unlock (a fresh process
// each time: the main window over a store with one set, unlocked, then idle for a second while
// the user finds the set). Against a bare program that creates a web view and loads the same
// page, started the same way in turn, so both see the same machine load.
// Counters: the medians of each in milliseconds, the same sign-in without the engine loaded
// ahead, the ratio of the medians (goal: 1.3 or less), and the longest the window did not answer
// while the engine was made ahead. Needs an X server (xvfb-run).

#include <QCoreApplication>
#include <QProcess>

#include "EngineBenchMain.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <optional>
#include <vector>

#include <unistd.h>

namespace {

constexpr int kIdleMs = 1000;

// Runs a tool and returns the milliseconds it printed first; nothing when it failed. `second`
// gets the next number printed, if any.
std::optional<double> runTool(const QString& program, const QStringList& args,
                              double* second = nullptr) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return std::nullopt;
    const QStringList out =
        QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    bool ok = false;
    const double ms = out.value(0).trimmed().toDouble(&ok);
    if (second)
        *second = out.value(1).trimmed().toDouble();
    return ok ? std::optional<double>(ms) : std::nullopt;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void BM_FirstSignInAfterUnlock(benchmark::State& st) {
    std::vector<double> ours, unloaded, bare, stalls;
    for (auto _ : st) {
        const std::optional<double> b = runTool(QStringLiteral(VQX_BARE_WEBVIEW), {});
        double stall = 0;
        const std::optional<double> o =
            runTool(QStringLiteral(VQX_FIRST_SIGNIN),
                    {QString::number(kIdleMs), QStringLiteral("1")}, &stall);
        const std::optional<double> u = runTool(QStringLiteral(VQX_FIRST_SIGNIN),
                                                {QString::number(kIdleMs), QStringLiteral("0")});
        if (!b || !o || !u) {
            st.SkipWithError("a program failed (is there an X server?)");
            return;
        }
        bare.push_back(*b);
        ours.push_back(*o);
        unloaded.push_back(*u);
        stalls.push_back(stall);
        st.SetIterationTime(*o / 1000.0);
    }
    st.counters["bare_ms"] = median(bare);
    st.counters["signin_ms"] = median(ours);
    st.counters["not_ahead_ms"] = median(unloaded);
    st.counters["ratio"] = median(ours) / median(bare);
    // The longest the window did not answer while the engine was made ahead.
    st.counters["idle_stall_ms"] = median(stalls);
}
BENCHMARK(BM_FirstSignInAfterUnlock)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    return runEngineBenchmarks<QCoreApplication>(argc, argv);
}
