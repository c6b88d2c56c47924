// Re-encrypting a whole store (the change of the window password) against copying the same
// bytes the same way (every file written beside its original, flushed, synced and renamed),
// alternately in one loop so that both see the same machine load. The ratio is reported as a
// counter; the goal is at most 3.

#include "backup/Reencrypt.h"
#include "base/PasswordRecord.h"
#include "crypto/ModCrypt.h"
#include "fs/FileIo.h"
#include "fs/Paths.h"
#include "store/FolderList.h"
#include "store/LinksRecord.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

using namespace vqx;

namespace {

// A file step of the set-up or the baseline that fails makes every figure meaningless.
void must(const Status& s) {
    if (!s) {
        std::fprintf(stderr, "%s\n", qPrintable(s.error()));
        std::abort();
    }
}

const QString kPasswords[2] = {QStringLiteral("bench password"), QStringLiteral("other one")};

// A store of `folders` folders of `sets` sets each, and a tree of the same shape to copy into.
struct Store {
    QTemporaryDir dir;
    ModCrypt crypt;
    QString base;
    QStringList files;
    QStringList copies;

    Store(int folders, int sets) {
        base = dir.filePath(QStringLiteral("app"));
        const QString root = joinPath(base, kDataRootName);
        CryptSession session(crypt);
        QByteArray bytes;
        for (int i = 0; i < sets; ++i) {
            LinksRecord r;
            r.title = QStringLiteral("Example site number %1 - Sign in").arg(i);
            r.url = QStringLiteral("https://www.example-%1.com/account/login").arg(i);
            r.username = QStringLiteral("user.%1@example.org").arg(i);
            r.passwordCipher = crypt.EncryptStr(QStringLiteral("Pw-%1").arg(i), kPasswords[0]);
            bytes += encodeLinksRecord(r, crypt, kPasswords[0]);
        }
        for (int f = 0; f < folders; ++f) {
            const QString folder = joinPath(root, QStringLiteral("F%1").arg(f, 4, 10, QChar('0')));
            const QString copy =
                joinPath(dir.filePath(QStringLiteral("copy")), QStringLiteral("F%1").arg(f));
            must(makeOwnerDir(folder));
            must(makeOwnerDir(copy));
            must(writeFileAtomic(linksFilePath(folder), bytes));
            files << linksFilePath(folder);
            copies << linksFilePath(copy);
        }
        must(PasswordRecord::make(crypt, kPasswords[0], QStringLiteral("0"))
                 .writeFile(joinPath(base, kPasswordFileName)));
    }
};

void BM_ReencryptVsCopy(benchmark::State& state) {
    Store s(int(state.range(0)), int(state.range(1)));
    using Clock = std::chrono::steady_clock;
    double reencrypt = 0, copy = 0;
    int flip = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const Status done = reencryptTree(s.base, switchJournalPath(s.base), s.crypt,
                                          kPasswords[flip], kPasswords[1 - flip]);
        const auto t1 = Clock::now();
        if (!done) {
            state.SkipWithError(qPrintable(done.error()));
            return;
        }
        flip = 1 - flip;
        for (qsizetype k = 0; k < s.files.size(); ++k)
            must(copyFileAtomic(s.files[k], s.copies[k]));
        must(copyFileAtomic(joinPath(s.base, kPasswordFileName),
                            joinPath(QFileInfo(s.copies[0]).path(), kPasswordFileName)));
        const auto t2 = Clock::now();
        reencrypt += std::chrono::duration<double>(t1 - t0).count();
        copy += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["reencrypt_s"] = reencrypt / double(state.iterations());
    state.counters["copy_s"] = copy / double(state.iterations());
    state.counters["ratio"] = reencrypt / copy;
}

} // namespace

// 1,000 folders of 50 sets is the goal's store; 100 folders is a quick look.
BENCHMARK(BM_ReencryptVsCopy)
    ->Args({100, 50})
    ->Args({1000, 50})
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
