#pragma once

// The main of a benchmark that runs the web engine (in its own process or in programs it
// starts): the engine's settings for a virtual X server, then the benchmarks under the
// application object `App`.

#include <QByteArray>
#include <QtGlobal>

#include <benchmark/benchmark.h>

#include <unistd.h>

template <typename App> int runEngineBenchmarks(int argc, char** argv) {
    // The engine's sandbox refuses to start as root; a benchmark run by root turns it off.
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    App app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
