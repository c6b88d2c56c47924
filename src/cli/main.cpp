// vellumark-cli: creates, lists, exports, imports and checks a store without a display.

#include "app/ProcessGuard.h"
#include "cli/Commands.h"

#include <QString>
#include <QStringList>

int main(int argc, char** argv) {
    vqx::guardProcess();
    using namespace vqx::cli;
    QStringList args;
    for (int k = 1; k < argc; ++k)
        args << QString::fromLocal8Bit(argv[k]);
    CliOptions opts;
    // A value from parseCommandLine is the exit code of a run that ends at parsing; only when it
    // is empty does opts.command pick a runner below.
    if (const auto done = parseCommandLine(args, opts))
        return *done;
    if (opts.command == QLatin1String("ls"))
        return runLs(opts);
    if (opts.command == QLatin1String("export"))
        return runExport(opts);
    if (opts.command == QLatin1String("import"))
        return runImport(opts);
    if (opts.command == QLatin1String("init"))
        return runInit(opts);
    if (opts.command == QLatin1String("passwd"))
        return runPasswd(opts);
    if (opts.command == QLatin1String("convert"))
        return runConvert(opts);
    if (opts.command == QLatin1String("merge"))
        return runMerge(opts);
    // Any command not matched above, whatever its name, is handed to runCheck.
    return runCheck(opts);
}
