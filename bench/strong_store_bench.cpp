// The strong store against the compatible one, measured in the same run:
//   load: a folder's links file of 100, 1,000 and 10,000 sets read from disk and made into list
//         rows, strong (open every sealed record, read its UTF-8 fields) against compatible
//         (decipher every record's fields, as the folder load does record by record); the store
//         key is held already in both, so the key derivation is not in the time. The *Ratio
//         benchmark runs both in turn in one loop and reports strong / compatible as "ratio".
//   folder list: the same through loadFolderList, the entry point the window and the tool use
//         (list rows with each password in its memory form, as the program holds them), strong
//         against compatible, in turn in one loop ("ratio").
//   unlock: opening the key file with the parameters calibrated on this machine (the Argon2id
//         derivation and the unsealing of the store key) against the same with the library's
//         "moderate" parameters, in turn in one loop, with the chosen parameters as counters.

#include "crypto/ModCrypt.h"
#include "crypto/StrongKey.h"
#include "store/FolderList.h"
#include "store/LinksRecord.h"
#include "store/ListRows.h"
#include "store/StrongLinks.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sodium.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>

using namespace vqx;

namespace {

const QString kPassword = QStringLiteral("bench password");

LinksRecord makeRecord(int i) {
    LinksRecord r;
    r.title = QStringLiteral("Example site number %1 - Sign in").arg(i);
    r.url = QStringLiteral("https://www.example-%1.com/account/login?return=%2").arg(i).arg(i * 7);
    r.username = QStringLiteral("user.%1@example.org").arg(i);
    r.method = static_cast<qint16>(1 + i % 3);
    r.userBox = QStringLiteral("username");
    r.userId = QStringLiteral("login-user");
    r.passBox = QStringLiteral("password");
    r.passId = QStringLiteral("login-pass");
    return r;
}

// One folder of n sets in both forms on disk, with the store key held.
struct Folder {
    QTemporaryDir dir;
    ModCrypt crypt;
    KeyCreate store;
    QString compatiblePath, strongPath;
    int n = 0;

    explicit Folder(int count) : n(count) {
        crypt.CryptInit();
        // The cheapest derivation: only the key file's making, not timed here.
        const KdfParams fast{1, 8192};
        store = createKeyFile(kPassword, &fast);
        QByteArray compatible;
        QList<QByteArray> strong;
        for (int i = 0; i < n; ++i) {
            LinksRecord r = makeRecord(i);
            const QString pw = QStringLiteral("Pw-%1-secret").arg(i);
            QByteArray rec(LinksRecord::kSize, ' ');
            encodeStrongRecord(rec.data(), r, pw);
            strong << rec;
            r.passwordCipher = crypt.EncryptStr(pw, kPassword);
            compatible += encodeLinksRecord(r, crypt, kPassword);
        }
        compatiblePath = dir.filePath(QStringLiteral("VelURL.dab"));
        strongPath = dir.filePath(QStringLiteral("strong.dab"));
        const Result<QByteArray> sealed = encodeStrongLinks(strong, store.storeKey, store.info);
        if (!store.ok() || !sealed.ok() || !put(compatiblePath, compatible) ||
            !put(strongPath, *sealed))
            std::abort();
    }
    static bool put(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.flush();
    }
    static QByteArray read(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    bool loadCompatible() {
        const QByteArray bytes = read(compatiblePath);
        std::vector<ListRow> rows;
        rows.reserve(size_t(n));
        QStringList damage;
        for (qsizetype at = 0; at + LinksRecord::kSize <= bytes.size(); at += LinksRecord::kSize) {
            ListRow& row = rows.emplace_back();
            decodeListRow(bytes.constData() + at, crypt, kPassword, QString::number(rows.size()),
                          false, row, damage, rows.size() > 1 ? &rows[rows.size() - 2] : nullptr);
        }
        benchmark::DoNotOptimize(rows.data());
        return int(rows.size()) == n && damage.isEmpty();
    }
    bool loadStrong() {
        const QByteArray bytes = read(strongPath);
        std::vector<ListRow> rows;
        rows.reserve(size_t(n));
        bool sound = true;
        const StrongLinksOpen r = decodeStrongLinks(
            bytes, store.storeKey, store.info, [&](quint32 index, const char* rec) {
                LinksRecord record = decodeStrongRecord(rec);
                sound = sound && record.damage.isEmpty();
                rows.push_back(rowFromRecord(std::move(record), QString::number(index + 1), false));
            });
        benchmark::DoNotOptimize(rows.data());
        return int(rows.size()) == n && r.sound() && sound;
    }
};

// The same n sets as two folders on disk, one per form, read through loadFolderList.
struct FolderDirs {
    QTemporaryDir dir;
    ModCrypt compatible, strong;
    QString compatibleDir = dir.filePath(QStringLiteral("compatible"));
    QString strongDir = dir.filePath(QStringLiteral("strong"));
    int n = 0;

    explicit FolderDirs(int count) : n(count) {
        const KdfParams fast{1, 8192};
        KeyCreate key = createKeyFile(kPassword, &fast);
        if (!key.ok())
            std::abort();
        strong.setStrongStore(std::move(key.storeKey), key.info);
        std::vector<ListRow> rows, strongRows;
        CryptSession a(compatible), b(strong);
        for (int i = 0; i < n; ++i) {
            LinksRecord r = makeRecord(i);
            const QString pw = QStringLiteral("Pw-%1-secret").arg(i);
            r.passwordCipher = compatible.EncryptStr(pw, kPassword);
            rows.push_back(rowFromRecord(r, QString::number(i + 1), false));
            r.passwordCipher = strong.EncryptStr(pw, kPassword);
            strongRows.push_back(rowFromRecord(r, QString::number(i + 1), false));
        }
        if (!QDir().mkpath(compatibleDir) || !QDir().mkpath(strongDir) ||
            !saveFolderList(compatibleDir, rows, compatible, kPassword) ||
            !saveFolderList(strongDir, strongRows, strong, kPassword))
            std::abort();
    }
    bool load(bool inStrong) {
        const LoadResult r = loadFolderList(inStrong ? strongDir : compatibleDir,
                                            inStrong ? strong : compatible, kPassword, false);
        benchmark::DoNotOptimize(r.rows.data());
        return int(r.rows.size()) == n && !r.damaged() && !r.readError;
    }
};

void BM_LoadFolderListRatio(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    static std::map<int, std::unique_ptr<FolderDirs>> all;
    auto& f = all[int(state.range(0))];
    if (!f)
        f = std::make_unique<FolderDirs>(int(state.range(0)));
    Clock::duration strong{}, compatible{};
    bool strongFirst = true;
    for (auto _ : state) {
        for (const bool first : {strongFirst, !strongFirst}) {
            const auto t0 = Clock::now();
            if (!f->load(first))
                state.SkipWithError("the load failed");
            (first ? strong : compatible) += Clock::now() - t0;
        }
        strongFirst = !strongFirst;
    }
    state.counters["ratio"] = double(strong.count()) / double(compatible.count());
    state.counters["strong_ms"] =
        std::chrono::duration<double, std::milli>(strong).count() / double(state.iterations());
    state.counters["compatible_ms"] =
        std::chrono::duration<double, std::milli>(compatible).count() / double(state.iterations());
}

Folder& folder(int n) {
    static std::map<int, std::unique_ptr<Folder>> folders;
    auto& f = folders[n];
    if (!f)
        f = std::make_unique<Folder>(n);
    return *f;
}

using Op = bool (Folder::*)();

void runOp(benchmark::State& state, Op op) {
    Folder& f = folder(static_cast<int>(state.range(0)));
    for (auto _ : state)
        if (!(f.*op)())
            state.SkipWithError("the load failed");
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_LoadCompatible(benchmark::State& s) {
    runOp(s, &Folder::loadCompatible);
}
void BM_LoadStrong(benchmark::State& s) {
    runOp(s, &Folder::loadStrong);
}

// Strong and compatible in turn, so both see the same machine load.
void BM_LoadStrongRatio(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    Folder& f = folder(static_cast<int>(state.range(0)));
    Clock::duration strong{}, compatible{};
    bool strongFirst = true;
    for (auto _ : state) {
        for (const bool first : {strongFirst, !strongFirst}) {
            const auto t0 = Clock::now();
            if (!(first ? f.loadStrong() : f.loadCompatible()))
                state.SkipWithError("the load failed");
            (first ? strong : compatible) += Clock::now() - t0;
        }
        strongFirst = !strongFirst;
    }
    state.counters["ratio"] = double(strong.count()) / double(compatible.count());
}

// Opening the key file as the unlock does, with the parameters chosen for this machine, against
// the same with the library's "moderate" parameters (the floor of the choice), in turn in one
// loop: the ratio calibrated / moderate, each one's time, and the chosen parameters.
void BM_UnlockCalibrated(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    static const KdfParams params = calibrateKdf();
    static const KdfParams moderate{crypto_pwhash_OPSLIMIT_MODERATE,
                                    crypto_pwhash_MEMLIMIT_MODERATE};
    static const KeyCreate made = createKeyFile(kPassword, &params);
    static const KeyCreate baseline = createKeyFile(kPassword, &moderate);
    if (!made.ok() || !baseline.ok()) {
        state.SkipWithError("the key file could not be made");
        return;
    }
    Clock::duration calibrated{}, plain{};
    bool calibratedFirst = true;
    for (auto _ : state) {
        for (const bool first : {calibratedFirst, !calibratedFirst}) {
            const auto t0 = Clock::now();
            if (!openKeyFile(first ? made.file : baseline.file, kPassword).ok())
                state.SkipWithError("the key file did not open");
            (first ? calibrated : plain) += Clock::now() - t0;
        }
        calibratedFirst = !calibratedFirst;
    }
    const double n = double(state.iterations());
    state.counters["ratio"] = double(calibrated.count()) / double(plain.count());
    state.counters["calibrated_ms"] =
        std::chrono::duration<double, std::milli>(calibrated).count() / n;
    state.counters["moderate_ms"] = std::chrono::duration<double, std::milli>(plain).count() / n;
    state.counters["passes"] = double(params.opslimit);
    state.counters["MiB"] = double(params.memlimit >> 20);
}

} // namespace

#define SIZES ->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_LoadCompatible) SIZES;
BENCHMARK(BM_LoadStrong) SIZES;
BENCHMARK(BM_LoadStrongRatio) SIZES;
BENCHMARK(BM_LoadFolderListRatio) SIZES;
BENCHMARK(BM_UnlockCalibrated)->Iterations(5)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
