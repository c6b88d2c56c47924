// How long the main window takes from construction to its first paint inside a process that is
// already running (libraries loaded, fonts known), against a bare window with a handful of
// controls (BM_Form11OpenRatio runs both in turn and reports the ratio). This tracks the cost of
// building the window's own controls; the start-up the user waits for, from starting the
// process to the window, is ProcessStartBench's (goal there: 1.5 times a bare window or less).

#include "app/AppState.h"
#include "app/Startup.h"
#include "fs/FileIo.h"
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

// Counts the paints of a window and its widgets, so a run can wait for the first one.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget& window) : window_(window) {}
    int paints = 0;
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint && o->isWidgetType() &&
            static_cast<QWidget*>(o)->window() == &window_)
            ++paints;
        return false;
    }

private:
    QWidget& window_;
};

// Shows the window and returns once it has been painted.
void showAndPaint(QWidget& w) {
    PaintCounter counter(w);
    qApp->installEventFilter(&counter);
    w.show();
    while (counter.paints == 0)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    qApp->removeEventFilter(&counter);
}

using Clock = std::chrono::steady_clock;

// Each returns the time from the window's construction to its first paint (closing it, which
// for the main window writes the settings file, is not counted).
Clock::duration openBare() {
    const auto t0 = Clock::now();
    QMainWindow w;
    auto* canvas = new QWidget(&w);
    w.setCentralWidget(canvas);
    for (int i = 0; i < 10; ++i)
        new QPushButton(QStringLiteral("Button"), canvas);
    showAndPaint(w);
    const auto painted = Clock::now() - t0;
    w.close();
    return painted;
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

Clock::duration openForm11(vqx::AppState& state, Clock::time_point t0 = Clock::now()) {
    vqx::Form11 w(state);
    showAndPaint(w);
    const auto painted = Clock::now() - t0;
    w.close();
    return painted;
}

void BM_BareMainWindow(benchmark::State& st) {
    for (auto _ : st)
        st.SetIterationTime(std::chrono::duration<double>(openBare()).count());
}
BENCHMARK(BM_BareMainWindow)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_Form11Open(benchmark::State& st) {
    Store store;
    for (auto _ : st)
        st.SetIterationTime(std::chrono::duration<double>(openForm11(store.state)).count());
}
BENCHMARK(BM_Form11Open)->Unit(benchmark::kMillisecond)->UseManualTime();

// Both in turn, so both see the same machine load; the counter is the main window's time to
// its first paint over the bare window's.
void BM_Form11OpenRatio(benchmark::State& st) {
    Store store;
    Clock::duration mainTime{}, bareTime{};
    bool mainFirst = true;
    for (auto _ : st) {
        for (const bool main : {mainFirst, !mainFirst}) {
            if (main)
                mainTime += openForm11(store.state);
            else
                bareTime += openBare();
        }
        mainFirst = !mainFirst;
    }
    st.counters["ratio"] = double(mainTime.count()) / double(bareTime.count());
}
BENCHMARK(BM_Form11OpenRatio)->Unit(benchmark::kMillisecond);

// The program's own start-up as main() runs it (instance lock, settings, interface font, the
// main window to its first paint) in turn with the bare window; the counter is the ratio.
void BM_ProgramStartRatio(benchmark::State& st) {
    QTemporaryDir tmp;
    qputenv("VELLUMARK_DATA_DIR", tmp.filePath(QStringLiteral("data")).toLocal8Bit());
    Clock::duration mainTime{}, bareTime{};
    bool mainFirst = true;
    for (auto _ : st) {
        for (const bool main : {mainFirst, !mainFirst}) {
            if (main) {
                const auto t0 = Clock::now();
                vqx::AppState state;
                vqx::Startup startup(state);
                if (startup.run(QStringLiteral(VQX_PROGRAM_DIR)) != vqx::Startup::Outcome::Ready) {
                    st.SkipWithError("the start-up failed");
                    return;
                }
                (void)vqx::applyInterfaceFont(state.settings.fontName, state.settings.fontSize,
                                              state.settings.fontBold != 0);
                mainTime += openForm11(state, t0);
            } else {
                bareTime += openBare();
            }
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
