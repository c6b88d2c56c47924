// The program's start-up as the user sees it: from starting the process to its main window
// appearing on the X server (mapped), against a bare Qt main window started the same way, in
// turn, so both see the same machine load. Needs an X server (DISPLAY; xvfb-run gives one).
// Each process is killed once its window is up; the program runs on an empty store in a
// temporary directory (the first start: the locked window).
// Counters: median milliseconds of each and the ratio of the medians (goal: 1.5 or less), and
// the largest resident memory of each process up to its window, in MiB.

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// The process id an X client put on its window (_NET_WM_PID), if any.
std::optional<pid_t> windowPid(Display* d, Window w) {
    const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::optional<pid_t> pid;
    if (XGetWindowProperty(d, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) == Success &&
        data && count == 1 && format == 32)
        pid = pid_t(*reinterpret_cast<unsigned long*>(data));
    if (data)
        XFree(data);
    return pid;
}

struct Start {
    double ms = 0;      // to the window
    double peakMib = 0; // resident memory at its largest
};

// Starts the program and returns the time until a top-level window of its process is mapped;
// nothing when it ended or took longer than 20 s.
std::optional<Start> timeToWindow(Display* d, const std::vector<std::string>& argv,
                                  const std::vector<std::string>& extraEnv) {
    XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
    XSync(d, True); // nothing from an earlier run

    std::vector<std::string> env = extraEnv;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    std::vector<char*> envp, args;
    for (auto& s : env)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argCopy = argv;
    for (auto& s : argCopy)
        args.push_back(s.data());
    args.push_back(nullptr);

    const auto t0 = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), envp.data()) != 0)
        return std::nullopt;
    std::optional<double> ms;
    const int fd = ConnectionNumber(d);
    while (!ms && Clock::now() - t0 < std::chrono::seconds(20)) {
        if (!XPending(d)) {
            fd_set set;
            FD_ZERO(&set);
            FD_SET(fd, &set);
            timeval tv{0, 100000};
            select(fd + 1, &set, nullptr, nullptr, &tv);
            if (waitpid(pid, nullptr, WNOHANG) == pid)
                return std::nullopt;
            continue;
        }
        XEvent ev;
        XNextEvent(d, &ev);
        if (ev.type == MapNotify && !ev.xmap.override_redirect &&
            windowPid(d, ev.xmap.window) == pid)
            ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    }
    kill(pid, SIGKILL);
    rusage usage{};
    wait4(pid, nullptr, 0, &usage);
    if (!ms)
        return std::nullopt;
    return Start{*ms, double(usage.ru_maxrss) / 1024.0};
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void BM_ProcessStartRatio(benchmark::State& st) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        st.SkipWithError("no X server (run under xvfb-run)");
        return;
    }
    QTemporaryDir tmp;
    const std::vector<std::string> env = {"QT_QPA_PLATFORM=xcb",
                                          "VELLUMARK_DATA_DIR=" +
                                              tmp.filePath(QStringLiteral("data")).toStdString()};
    std::vector<double> program, bare, programMib, bareMib;
    bool programFirst = true;
    for (auto _ : st) {
        for (const bool main : {programFirst, !programFirst}) {
            const auto start = main ? timeToWindow(d, {VQX_PROGRAM}, env)
                                    : timeToWindow(d, {VQX_BARE_WINDOW}, env);
            if (!start) {
                st.SkipWithError(main ? "the program showed no window" : "no bare window");
                XCloseDisplay(d);
                return;
            }
            (main ? program : bare).push_back(start->ms);
            (main ? programMib : bareMib).push_back(start->peakMib);
        }
        programFirst = !programFirst;
    }
    st.counters["program_ms"] = median(program);
    st.counters["bare_ms"] = median(bare);
    st.counters["ratio"] = median(program) / median(bare);
    st.counters["program_peak_MiB"] = median(programMib);
    st.counters["bare_peak_MiB"] = median(bareMib);
    XCloseDisplay(d);
}
BENCHMARK(BM_ProcessStartRatio)->Iterations(15)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
