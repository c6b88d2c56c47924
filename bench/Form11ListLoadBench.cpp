// How long the main window's list takes to show a folder of 10,000 sets read from a real links
// file, against the core's own load of the same file (loadFolderList) as the baseline: the
// difference is what the list adds on top of reading the rows. BM_ListLoadRatio runs both in
// turn and reports the ratio.

#include "app/AppState.h"
#include "platform/SecretClipboard.h"
#include "store/FolderList.h"
#include "ui/main/LogonListView.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

using namespace vqx;

namespace {

using Clock = std::chrono::steady_clock;

// A folder of n sets on disk, written by the store's own save, and an unlocked program state.
struct Folder {
    QTemporaryDir tmp;
    AppState state;
    explicit Folder(int n) {
        state.windowPassword = QStringLiteral("bench password");
        state.unlocked = true;
        CryptSession session(state.crypt);
        std::vector<ListRow> rows;
        rows.reserve(size_t(n));
        for (int i = 0; i < n; ++i) {
            LinksRecord r;
            r.title = QStringLiteral("Example site number %1 - Sign in").arg(i);
            r.url = QStringLiteral("https://www.example-%1.com/account/login?return=%2")
                        .arg(i)
                        .arg(i * 7);
            r.username = QStringLiteral("user.%1@example.org").arg(i);
            r.method = static_cast<qint16>(1 + i % 3);
            r.passwordCipher =
                state.crypt.EncryptStr(QStringLiteral("Pw-%1-secret").arg(i), state.windowPassword);
            r.userBox = QStringLiteral("username");
            r.userId = QStringLiteral("login-user");
            r.passBox = QStringLiteral("password");
            r.passId = QStringLiteral("login-pass");
            rows.push_back(rowFromRecord(r, QString::number(i + 1), false));
        }
        if (!saveFolderList(tmp.path(), rows, state.crypt, state.windowPassword))
            std::abort();
    }
};

// The list shown on screen loads the folder; the time runs until the pending layout and
// paint events have been handled, as the user waits for them.
Clock::duration listLoad(Folder& f, LogonListView& list, size_t want) {
    const auto t0 = Clock::now();
    list.loadFolder(f.tmp.path());
    QApplication::processEvents();
    const auto took = Clock::now() - t0;
    if (list.rows().size() != want || list.damagedLoad())
        std::abort();
    return took;
}

// The core's load of the same file; the rows are freed in the timed part, as the list frees
// the previous folder's rows when it loads the next.
Clock::duration coreLoad(Folder& f, size_t want) {
    const auto t0 = Clock::now();
    {
        const LoadResult res =
            loadFolderList(f.tmp.path(), f.state.crypt, f.state.windowPassword, false);
        if (res.rows.size() != want || res.damaged())
            std::abort();
    }
    return Clock::now() - t0;
}

void BM_ListLoad(benchmark::State& st) {
    Folder f{int(st.range(0))};
    SecretClipboard clip;
    LogonListView list(f.state, clip);
    list.resize(1000, 600);
    list.show();
    for (auto _ : st)
        st.SetIterationTime(
            std::chrono::duration<double>(listLoad(f, list, size_t(st.range(0)))).count());
}
BENCHMARK(BM_ListLoad)->Arg(10000)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_CoreLoad(benchmark::State& st) {
    Folder f{int(st.range(0))};
    for (auto _ : st)
        st.SetIterationTime(
            std::chrono::duration<double>(coreLoad(f, size_t(st.range(0)))).count());
}
BENCHMARK(BM_CoreLoad)->Arg(10000)->Unit(benchmark::kMillisecond)->UseManualTime();

// Both in turn, so both see the same machine load; the counter is the list's time over the
// core load's.
void BM_ListLoadRatio(benchmark::State& st) {
    const size_t n = size_t(st.range(0));
    Folder f{int(n)};
    SecretClipboard clip;
    LogonListView list(f.state, clip);
    list.resize(1000, 600);
    list.show();
    Clock::duration listTime{}, coreTime{};
    bool listFirst = true;
    for (auto _ : st) {
        for (const bool first : {listFirst, !listFirst}) {
            if (first)
                listTime += listLoad(f, list, n);
            else
                coreTime += coreLoad(f, n);
        }
        listFirst = !listFirst;
    }
    st.counters["ratio"] = double(listTime.count()) / double(coreTime.count());
}
BENCHMARK(BM_ListLoadRatio)->Arg(10000)->Unit(benchmark::kMillisecond);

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
