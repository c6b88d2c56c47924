// A strong store's password change (ops::rekeyStrongStore: a new store key, every links file
// read under the old key and sealed under the new one, all switched together through the
// journal) against a plain read of the same files (each links file read whole from disk), in
// turn in one loop so that both see the same machine load. The key derivation is not what is
// measured: the new key file uses the cheapest parameters the library allows, as the tests do
// (at the calibrated cost it adds about half a second, the same as an unlock). The goal is a
// 10,000-set store changed in under one second; "change_s" is the time of one change, "ratio"
// is change / read.

#include "crypto/ModCrypt.h"
#include "crypto/StrongKey.h"
#include "fs/FileIo.h"
#include "fs/Paths.h"
#include "ops/Convert.h"
#include "ops/InitStore.h"
#include "ops/OpenStore.h"
#include "store/FolderList.h"
#include "store/ListRows.h"
#include "store/Store.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sodium.h>

#include <chrono>

using namespace vqx;

namespace {

const QString kPasswords[2] = {QStringLiteral("bench password"), QStringLiteral("other one")};
const KdfParams kFast{crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};

// A strong store of `folders` folders of `sets` sets each, its key held.
struct BenchStore {
    QTemporaryDir dir;
    AppPaths paths;
    Store store;
    ModCrypt& crypt = store.crypt();
    QStringList files;
    bool ok = false;

    BenchStore(int folders, int sets) {
        paths = AppPaths::forAppData(QString(), dir.filePath(QStringLiteral("app")));
        if (!ops::createStrongStore(paths, kPasswords[0], &kFast))
            return;
        store.paths() = paths;
        if (ops::openStore(store, kPasswords[0]).status != ops::Unlock::Accepted)
            return;
        std::vector<ListRow> rows;
        {
            CryptSession session(crypt);
            for (int i = 0; i < sets; ++i) {
                LinksRecord r;
                r.title = QStringLiteral("Example site number %1 - Sign in").arg(i);
                r.url = QStringLiteral("https://www.example-%1.com/account/login").arg(i);
                r.username = QStringLiteral("user.%1@example.org").arg(i);
                r.method = static_cast<qint16>(1 + i % 3);
                r.userBox = QStringLiteral("username");
                r.passBox = QStringLiteral("password");
                r.passwordCipher =
                    crypt.EncryptStr(QStringLiteral("Pw-%1-secret").arg(i), kPasswords[0]);
                rows.push_back(rowFromRecord(r, QString::number(i + 1), false));
            }
        }
        for (int f = 0; f < folders; ++f) {
            const QString folder =
                f == 0 ? paths.dataRoot
                       : joinPath(paths.dataRoot, QStringLiteral("F%1").arg(f, 4, 10, QChar('0')));
            if (!makeOwnerDir(folder) || !saveFolderList(folder, rows, crypt, kPasswords[0]))
                return;
            files << linksFilePath(folder);
        }
        ok = true;
    }
};

void BM_PasswordChangeVsRead(benchmark::State& state) {
    BenchStore s(int(state.range(0)), int(state.range(1)));
    if (!s.ok) {
        state.SkipWithError("the store could not be made");
        return;
    }
    using Clock = std::chrono::steady_clock;
    double change = 0, read = 0;
    qint64 bytes = 0;
    int flip = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        ops::StrongPasswordChange done =
            ops::rekeyStrongStore(s.store, kPasswords[1 - flip], &kFast);
        const auto t1 = Clock::now();
        if (!done.changed) {
            state.SkipWithError(qPrintable(done.error));
            return;
        }
        s.crypt.setStrongStore(std::move(done.storeKey), done.info);
        s.store.password() = kPasswords[1 - flip];
        flip = 1 - flip;
        for (const QString& file : s.files) {
            const auto whole = readWholeFile(file);
            bytes += whole ? whole->size() : 0;
        }
        const auto t2 = Clock::now();
        change += std::chrono::duration<double>(t1 - t0).count();
        read += std::chrono::duration<double>(t2 - t1).count();
    }
    benchmark::DoNotOptimize(bytes);
    state.counters["change_s"] = change / double(state.iterations());
    state.counters["read_s"] = read / double(state.iterations());
    state.counters["ratio"] = change / read;
}

} // namespace

// 10,000 sets: in one folder, in 10 of 1,000, and in 100 of 100.
BENCHMARK(BM_PasswordChangeVsRead)
    ->Args({1, 10000})
    ->Args({10, 1000})
    ->Args({100, 100})
    ->Iterations(4)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
