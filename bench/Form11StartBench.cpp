// How long the main window takes from construction to its first paint, against a bare window
// with a handful of controls as the baseline. The window must open in well under a second.

#include "app/AppState.h"
#include "app/FileIo.h"
#include "ui/main/Form11.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

void BM_BareMainWindow(benchmark::State& st) {
    for (auto _ : st) {
        QMainWindow w;
        auto* canvas = new QWidget(&w);
        w.setCentralWidget(canvas);
        for (int i = 0; i < 10; ++i)
            new QPushButton(QStringLiteral("Button"), canvas);
        w.show();
        QApplication::processEvents();
        w.close();
    }
}
BENCHMARK(BM_BareMainWindow)->Unit(benchmark::kMillisecond);

void BM_Form11Open(benchmark::State& st) {
    QTemporaryDir tmp;
    vqx::AppState state;
    state.paths = vqx::AppPaths::forAppData(tmp.path(), tmp.filePath(QStringLiteral("data")));
    (void)vqx::makeOwnerDir(state.paths.dataRoot);
    state.settings.StartState = 2;
    for (auto _ : st) {
        vqx::Form11 w(state);
        w.show();
        QApplication::processEvents();
        w.close();
    }
}
BENCHMARK(BM_Form11Open)->Unit(benchmark::kMillisecond);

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
