// Runs one whole-set operation of the core on real directories, for the kill tests:
//   vqx-fileset-tool backup|restore|undo APPDATA BACKUPDIR
//   vqx-fileset-tool settle DIR      finishes or removes a replacement left in DIR

#include "app/SetSwap.h"
#include "backup/BackupOps.h"

#include <QString>

#include <cstdio>

int main(int argc, char** argv) {
    using namespace vqx;
    if (argc < 3)
        return 2;
    const QString op = QString::fromLocal8Bit(argv[1]);
    const QString first = QString::fromLocal8Bit(argv[2]);
    const QString second = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    Status s;
    QString done;
    if (op == QLatin1String("backup"))
        s = backUpStore(first, second);
    else if (op == QLatin1String("restore"))
        s = restoreStore(first, second);
    else if (op == QLatin1String("undo"))
        s = undoRestore(first);
    else if (op == QLatin1String("settle"))
        s = completePendingSwap(first, &done);
    else
        return 2;
    if (!done.isEmpty())
        std::fprintf(stderr, "%s\n", qPrintable(done));
    if (!s) {
        std::fprintf(stderr, "%s\n", qPrintable(s.error()));
        return 1;
    }
    return 0;
}
