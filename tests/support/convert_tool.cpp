// A store conversion as a program of its own, for the kill and full-disk tests. The key file it
// makes uses the cheapest derivation the library allows, so that a run takes milliseconds;
// everything else is the conversion vellumark-cli runs. The window password is read from
// standard input.
//   vqx-convert-tool strong|compatible APPDATA [--replace]
//                                    settles the store, then converts it (exit 0 converted,
//                                    1 not, 2 wrong password)
//   vqx-convert-tool passwd APPDATA  a strong store's password change: the current password, then
//                                    the new one on the next line (exit 0 changed, 1 not)
//   vqx-convert-tool make-strong APPDATA
//                                    a new, empty strong store

#include "cli/StoreLock.h"
#include "crypto/ModCrypt.h"
#include "fs/Paths.h"
#include "ops/Convert.h"
#include "ops/InitStore.h"
#include "ops/OpenStore.h"
#include "store/Store.h"

#include <QString>
#include <QTextStream>

#include <cstdio>
#include <sodium.h>

int main(int argc, char** argv) {
    using namespace vqx;
    if (argc < 3)
        return 64;
    const QString what = QString::fromLocal8Bit(argv[1]);
    const AppPaths paths = AppPaths::forAppData(QString(), QString::fromLocal8Bit(argv[2]));
    const bool replace = argc > 3 && QString::fromLocal8Bit(argv[3]) == QLatin1String("--replace");
    QTextStream in(stdin);
    const QString password = in.readLine();
    const KdfParams fast{crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};
    if (what == QLatin1String("make-strong")) {
        const Status made = ops::createStrongStore(paths, password, &fast);
        if (!made)
            std::fprintf(stderr, "%s\n", qPrintable(made.error()));
        return made ? 0 : 1;
    }
    std::unique_ptr<QLockFile> lock;
    if (const auto stop = cli::settleStore(paths, &lock))
        return *stop;
    ops::removeEmptiedFormFiles(paths);
    Store store(paths);
    const ops::UnlockResult unlocked = ops::openStore(store, password);
    if (unlocked.status != ops::Unlock::Accepted) {
        std::fprintf(stderr, "%s\n", qPrintable(unlocked.message));
        return unlocked.status == ops::Unlock::Wrong ? 2 : 1;
    }
    if (what == QLatin1String("passwd")) {
        const Status changed = ops::sealStoreKeyAnew(store, in.readLine(), &fast);
        if (!changed)
            std::fprintf(stderr, "%s\n", qPrintable(changed.error()));
        return changed ? 0 : 1;
    }
    const ops::ConvertOutcome done =
        ops::convertStore(store, what == QLatin1String("strong"), replace, &fast);
    if (!done.converted) {
        std::fprintf(stderr, "%s%s\n", qPrintable(done.error),
                     done.pending ? " (decided, not finished)" : "");
        return 1;
    }
    return 0;
}
