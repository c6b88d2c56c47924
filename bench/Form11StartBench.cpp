// How long the main window takes from construction to its first paint, against a bare window
// with a handful of controls as the baseline (BM_Form11OpenRatio runs both in turn and reports
// the ratio). The window must open in well under a second.

#include "app/AppState.h"
#include "app/FileIo.h"
#include "app/Startup.h"
#include "platform/Fonts.h"
#include "ui/main/Form11.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

// Counts the paints of a window, so a run can wait for the first one.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// Shows the window and returns once it has been painted.
void showAndPaint(QWidget& w) {
    PaintCounter counter;
    w.installEventFilter(&counter);
    w.show();
    while (counter.paints == 0)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    w.removeEventFilter(&counter);
}

void openBare() {
    QMainWindow w;
    auto* canvas = new QWidget(&w);
    w.setCentralWidget(canvas);
    for (int i = 0; i < 10; ++i)
        new QPushButton(QStringLiteral("Button"), canvas);
    showAndPaint(w);
    w.close();
}

struct Store {
    QTemporaryDir tmp;
    vqx::AppState state;
    Store() {
        state.paths = vqx::AppPaths::forAppData(tmp.path(), tmp.filePath(QStringLiteral("data")));
        (void)vqx::makeOwnerDir(state.paths.dataRoot);
        state.settings.StartState = 2;
    }
};

void openForm11(vqx::AppState& state) {
    vqx::Form11 w(state);
    showAndPaint(w);
    w.close();
}

void BM_BareMainWindow(benchmark::State& st) {
    for (auto _ : st)
        openBare();
}
BENCHMARK(BM_BareMainWindow)->Unit(benchmark::kMillisecond);

void BM_Form11Open(benchmark::State& st) {
    Store store;
    for (auto _ : st)
        openForm11(store.state);
}
BENCHMARK(BM_Form11Open)->Unit(benchmark::kMillisecond);

// Both in turn, so both see the same machine load; the counter is the main window's time to
// its first paint over the bare window's (goal: 1.5 or less).
void BM_Form11OpenRatio(benchmark::State& st) {
    using Clock = std::chrono::steady_clock;
    Store store;
    Clock::duration mainTime{}, bareTime{};
    bool mainFirst = true;
    for (auto _ : st) {
        for (const bool main : {mainFirst, !mainFirst}) {
            const auto t0 = Clock::now();
            if (main)
                openForm11(store.state);
            else
                openBare();
            (main ? mainTime : bareTime) += Clock::now() - t0;
        }
        mainFirst = !mainFirst;
    }
    st.counters["ratio"] = double(mainTime.count()) / double(bareTime.count());
}
BENCHMARK(BM_Form11OpenRatio)->Unit(benchmark::kMillisecond);

// The program's own start-up as main() runs it (instance lock, settings, interface font, the
// main window to its first paint) in turn with the bare window; the counter is the ratio.
void BM_ProgramStartRatio(benchmark::State& st) {
    using Clock = std::chrono::steady_clock;
    QTemporaryDir tmp;
    qputenv("VELLUMARK_DATA_DIR", tmp.filePath(QStringLiteral("data")).toLocal8Bit());
    Clock::duration mainTime{}, bareTime{};
    bool mainFirst = true;
    for (auto _ : st) {
        for (const bool main : {mainFirst, !mainFirst}) {
            const auto t0 = Clock::now();
            if (main) {
                vqx::AppState state;
                vqx::Startup startup(state);
                if (startup.run(QStringLiteral(VQX_PROGRAM_DIR)) != vqx::Startup::Outcome::Ready) {
                    st.SkipWithError("the start-up failed");
                    return;
                }
                (void)vqx::applyInterfaceFont(state.settings.fontName, state.settings.fontSize,
                                              state.settings.fontBold != 0);
                openForm11(state);
            } else {
                openBare();
            }
            (main ? mainTime : bareTime) += Clock::now() - t0;
        }
        mainFirst = !mainFirst;
    }
    st.counters["ratio"] = double(mainTime.count()) / double(bareTime.count());
}
BENCHMARK(BM_ProgramStartRatio)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
