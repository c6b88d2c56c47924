// Link store speed: loading, saving and appending folders of 100, 1,000 and 10,000 sets, each
// against a baseline measured in the same run, so the results read as ratios:
//   load   vs. reading the file and running RC4 over the same field bytes;
//   save   vs. writeFileAtomic of the same bytes already encoded (same flush and replace).
// The *Ratio benchmarks run operation and baseline alternately in one loop, so both see the
// same machine load, and report the ratio as a counter; a summary is printed at the end.

#include "base/Module1.h"
#include "crypto/Ansi.h"
#include "crypto/ModCrypt.h"
#include "crypto/Rc4.h"
#include "fs/FileIo.h"
#include "store/FolderList.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <malloc.h>
#include <map>
#include <memory>
#include <optional>
#include <string>

using namespace vqx;

namespace {

const QString kPassword = QStringLiteral("bench password");

// Sets of the sizes people keep: short titles and names, addresses of a few dozen characters.
std::vector<ListRow> makeRows(int n, ModCrypt& crypt) {
    CryptSession session(crypt);
    std::vector<ListRow> rows;
    rows.reserve(n);
    for (int i = 0; i < n; ++i) {
        LinksRecord r;
        r.title = QStringLiteral("Example site number %1 - Sign in").arg(i);
        r.url =
            QStringLiteral("https://www.example-%1.com/account/login?return=%2").arg(i).arg(i * 7);
        r.username = QStringLiteral("user.%1@example.org").arg(i);
        r.method = static_cast<qint16>(1 + i % 3);
        r.passwordCipher = crypt.EncryptStr(QStringLiteral("Pw-%1-secret").arg(i), kPassword);
        r.userBox = QStringLiteral("username");
        r.userId = QStringLiteral("login-user");
        r.passBox = QStringLiteral("password");
        r.passId = QStringLiteral("login-pass");
        rows.push_back(rowFromRecord(r, QString::number(i + 1), false));
    }
    return rows;
}

// One folder of n sets on disk, built once per size, and what the baselines need.
struct Folder {
    QTemporaryDir dir;
    ModCrypt crypt;
    std::vector<ListRow> rows;
    QByteArray bytes; // the file as saved
    QString path;
    struct Field {
        qsizetype at, len;
    };
    std::vector<Field> fields;      // the enciphered bytes of title, URL and username
    std::optional<Rc4Schedule> key; // scheduled once, as the cipher service keeps it
    CipherKey rawKey{};             // for the baseline that schedules the key for every field
    QByteArray step;                // read buffer of the baseline, as large as the load's

    bool load() {
        const LoadResult res = loadFolderList(dir.path(), crypt, kPassword, false);
        return res.rows.size() == rows.size() && !res.damaged();
    }
    // Reading the file and deciphering the same bytes: the floor any load stands on.
    bool loadBaseline() { return readAndDecipher(false); }
    // The same with RC4 keyed afresh for every field, as each field's own key stream is
    // usually produced (the cipher service keeps the key schedule instead).
    bool loadBaselineKeyPerField() { return readAndDecipher(true); }
    bool readAndDecipher(bool keyPerField) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        size_t next = 0;
        for (qsizetype done = 0; done < bytes.size(); done += step.size()) {
            const qint64 got = file.read(step.data(), step.size());
            for (; next < fields.size() && fields[next].at < done + got; ++next) {
                char* at = step.data() + fields[next].at - done;
                if (keyPerField)
                    rc4(rawKey, at, fields[next].len);
                else
                    rc4(*key, at, fields[next].len);
            }
        }
        benchmark::DoNotOptimize(step.data());
        return next == fields.size();
    }
    bool save() { return saveFolderList(dir.path(), rows, crypt, kPassword).ok(); }
    bool saveBaseline() { return writeFileAtomic(path, bytes).ok(); }
};

Folder& folder(int n) {
    static std::map<int, std::unique_ptr<Folder>> folders;
    auto& f = folders[n];
    if (!f) {
        f = std::make_unique<Folder>();
        f->rows = makeRows(n, f->crypt);
        if (!saveFolderList(f->dir.path(), f->rows, f->crypt, kPassword))
            std::abort();
        f->path = linksFilePath(f->dir.path());
        f->bytes = *readWholeFile(f->path);
        for (qsizetype rec = 0; rec < f->bytes.size(); rec += LinksRecord::kSize)
            for (const auto& [at, width] : {std::pair{0, 512}, {512, 2048}, {2560, 510}})
                f->fields.push_back(
                    {rec + at + 9,
                     ReadPrefixedField(f->bytes.constData() + rec + at, width).value.size()});
        f->rawKey = deriveKey(toAnsi(kPassword));
        f->key.emplace(f->rawKey);
        f->step = QByteArray(32 * LinksRecord::kSize, Qt::Uninitialized);
    }
    return *f;
}

using Op = bool (Folder::*)();

void runOp(benchmark::State& state, Op op) {
    Folder& f = folder(static_cast<int>(state.range(0)));
    for (auto _ : state)
        if (!(f.*op)())
            state.SkipWithError("the operation failed");
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Operation and baseline in turn; the counter is the operation's time over the baseline's.
void runRatio(benchmark::State& state, Op op, Op baseline) {
    using Clock = std::chrono::steady_clock;
    Folder& f = folder(static_cast<int>(state.range(0)));
    Clock::duration opTime{}, baseTime{};
    bool opFirst = true;
    for (auto _ : state) {
        for (const bool first : {opFirst, !opFirst}) {
            const Op which = first ? op : baseline;
            const auto t0 = Clock::now();
            if (!(f.*which)())
                state.SkipWithError("the operation failed");
            (which == op ? opTime : baseTime) += Clock::now() - t0;
        }
        opFirst = !opFirst;
    }
    state.counters["ratio"] = double(opTime.count()) / double(baseTime.count());
}

void BM_LoadBaseline(benchmark::State& s) {
    runOp(s, &Folder::loadBaseline);
}
void BM_Load(benchmark::State& s) {
    runOp(s, &Folder::load);
}
void BM_SaveBaseline(benchmark::State& s) {
    runOp(s, &Folder::saveBaseline);
}
void BM_Save(benchmark::State& s) {
    runOp(s, &Folder::save);
}
void BM_LoadRatio(benchmark::State& s) {
    runRatio(s, &Folder::load, &Folder::loadBaseline);
}
void BM_LoadRatioKeyPerField(benchmark::State& s) {
    runRatio(s, &Folder::load, &Folder::loadBaselineKeyPerField);
}
void BM_SaveRatio(benchmark::State& s) {
    runRatio(s, &Folder::save, &Folder::saveBaseline);
}

// One set added at the end of a folder of n sets (the file is cut back between iterations).
void BM_Append(benchmark::State& state) {
    Folder& f = folder(static_cast<int>(state.range(0)));
    const LinksRecord rec = f.rows.front().toRecord();
    for (auto _ : state) {
        if (!appendRecord(f.dir.path(), rec, f.crypt, kPassword))
            state.SkipWithError("append failed");
        state.PauseTiming();
        QFile::resize(f.path, f.bytes.size());
        state.ResumeTiming();
    }
}

#define SIZES ->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_LoadBaseline) SIZES;
BENCHMARK(BM_Load) SIZES;
BENCHMARK(BM_LoadRatio) SIZES;
BENCHMARK(BM_LoadRatioKeyPerField) SIZES;
BENCHMARK(BM_SaveBaseline) SIZES;
BENCHMARK(BM_Save) SIZES;
BENCHMARK(BM_SaveRatio) SIZES;
BENCHMARK(BM_Append)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Collects the ratio counters for the summary.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, std::vector<double>> ratios; // per run; the median when only
                                                       // aggregates are reported

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (!r.error_occurred &&
                (r.run_type == Run::RT_Iteration ||
                 (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median" &&
                  ratios.count(r.run_name.str()) == 0)))
                if (const auto c = r.counters.find("ratio"); c != r.counters.end())
                    ratios[r.run_name.str()].push_back(c->second.value);
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // glibc moves its heap thresholds with what was freed before, so a run's numbers depended
    // on which sizes ran first: a 1,000-set load could give its heap back and fault it in again
    // each time (on this build machine a page fault costs ~20 us, 100 times a desktop's).
    // Fixed thresholds measure the code rather than the allocator's history.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
    // The folders are built before any timing, so a filtered run measures as a full run does.
    for (const int n : {100, 1000, 10000})
        folder(n);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf(
        "\nOperation time over baseline time, measured alternately (target: 2.0 or less)\n");
    for (const auto& [name, values] : reporter.ratios) {
        std::printf("  %-22s", name.c_str());
        for (const double v : values)
            std::printf(" %.2f", v);
        std::printf("\n");
    }
    benchmark::Shutdown();
    return 0;
}
