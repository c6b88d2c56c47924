// vellumark-cli export of a store of 10,000 sets (a 36 MB links file), against reading the
// same file's bytes, both as processes (the tool with --password-stdin, the baseline `cat`),
// run alternately so both see the same machine load. Counters: the time ratio, the time of
// each, and the peak memory (resident set) of each process in MiB (goal for the export: at most
// 16 MiB).

#include "ProcessRun.h"

#include "base/PasswordRecord.h"
#include "crypto/ModCrypt.h"
#include "fs/FileIo.h"
#include "fs/Paths.h"
#include "store/FolderList.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace vqx;

namespace {

using vqx::bench::Run;
using vqx::bench::runProcess;

const QString kPassword = QStringLiteral("bench password");

struct Store {
    QTemporaryDir dir;
    AppPaths paths;
    explicit Store(int n) {
        paths = AppPaths::forAppData(dir.path(), dir.filePath(QStringLiteral("data")));
        if (!makeOwnerDir(paths.dataRoot))
            std::abort();
        ModCrypt crypt;
        CryptSession session(crypt);
        if (!PasswordRecord::make(crypt, kPassword, QStringLiteral("check"))
                 .writeFile(paths.passwordFile))
            std::abort();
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
            r.passwordCipher = crypt.EncryptStr(QStringLiteral("Pw-%1-secret").arg(i), kPassword);
            r.userBox = QStringLiteral("username");
            r.passBox = QStringLiteral("password");
            rows.push_back(rowFromRecord(r, QString::number(i + 1), false));
        }
        if (!saveFolderList(paths.dataRoot, rows, crypt, kPassword))
            std::abort();
    }
};

// A child's peak resident set starts from its parent's (the kernel keeps the high-water mark
// across fork and exec), so a process of this size cannot measure a small one directly: a small
// python3 process runs it and reports the peak (as tests/e2e/cli_export_memory.sh does).
double peakMiBOf(const std::vector<std::string>& args, const std::string& inputFile) {
    std::string command = "python3 -c 'import os,subprocess,sys\n"
                          "p=subprocess.Popen(sys.argv[1:],stdout=subprocess.DEVNULL,"
                          "stderr=subprocess.DEVNULL)\n"
                          "print(os.wait4(p.pid,0)[2].ru_maxrss)'";
    for (const std::string& a : args)
        command += " '" + a + "'"; // the benchmark's own paths: no quotes in them
    command += " < '" + inputFile + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    long kib = -1;
    if (std::fscanf(pipe, "%ld", &kib) != 1)
        kib = -1;
    ::pclose(pipe);
    return kib < 0 ? -1 : double(kib) / 1024.0;
}

void BM_CliExportRatio(benchmark::State& state) {
    static Store store(int(state.range(0)));
    const std::vector<std::string> exportArgs = {VQX_CLI_PATH,
                                                 "--data-dir",
                                                 store.paths.appDataDir.toStdString(),
                                                 "--password-stdin",
                                                 "export",
                                                 "--format",
                                                 "json"};
    const std::vector<std::string> catArgs = {"/bin/cat", store.paths.rootLinksFile.toStdString()};
    const std::string password = kPassword.toStdString() + "\n";
    double exportTime = 0, baseTime = 0, exportPeak = 0, basePeak = 0;
    bool exportFirst = true;
    for (auto _ : state) {
        for (const bool first : {exportFirst, !exportFirst}) {
            const Run r = first ? runProcess(exportArgs, password) : runProcess(catArgs, {});
            if (!r.ok)
                state.SkipWithError(first ? "the export failed" : "the baseline failed");
            (first ? exportTime : baseTime) += r.seconds;
        }
        exportFirst = !exportFirst;
    }
    // The peaks, each measured from a small parent (see peakMiBOf).
    const QString passwordFile = store.dir.filePath(QStringLiteral("password.txt"));
    if (!writeFileAtomic(passwordFile, QByteArray::fromStdString(password)))
        state.SkipWithError("cannot write the password file");
    exportPeak = peakMiBOf(exportArgs, passwordFile.toStdString());
    basePeak = peakMiBOf(catArgs, passwordFile.toStdString());
    state.counters["ratio"] = exportTime / baseTime;
    state.counters["export_peak_MiB"] = exportPeak;
    state.counters["cat_peak_MiB"] = basePeak;
    state.counters["export_ms"] = 1000 * exportTime / double(state.iterations());
    state.counters["cat_ms"] = 1000 * baseTime / double(state.iterations());
    if (exportPeak > 16.0)
        std::fprintf(stderr, "export peak memory %.1f MiB is above the 16 MiB goal\n", exportPeak);
}
BENCHMARK(BM_CliExportRatio)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
