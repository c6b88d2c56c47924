#include "transfer/ExportTarget.h"

#include "fs/FileIo.h"

#include <QDir>
#include <QFileInfo>

namespace vqx::transfer {

namespace {

// The directory's real path (links resolved) when it exists, else its cleaned absolute path.
QString realDir(const QString& dir) {
    const QFileInfo fi(dir);
    const QString canonical = fi.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(fi.absoluteFilePath()) : canonical;
}

} // namespace

QString exportOutputRefusal(const AppPaths& paths, const QString& output) {
    const QFileInfo out(output);
    const QString shown = QDir::toNativeSeparators(output);
    if (output.isEmpty() || out.fileName().isEmpty())
        return QStringLiteral("--output needs a file name");
    if (out.isSymLink())
        return QStringLiteral("%1 is a symbolic link; name the file itself").arg(shown);
    if (out.isDir())
        return QStringLiteral("%1 is a directory; name a file").arg(shown);
    const QString parent = QFileInfo(out.absolutePath()).canonicalFilePath();
    if (parent.isEmpty())
        return QStringLiteral("the directory of %1 does not exist").arg(shown);
    const QString target = parent + QLatin1Char('/') + out.fileName();
    // The data root is below the application-data directory unless it is a link elsewhere;
    // both are protected.
    for (const QString& dir : {paths.appDataDir, paths.dataRoot})
        if (atOrBelow(target, realDir(dir)))
            return QStringLiteral("%1 is inside the Vellumark QX data directory %2; an export "
                                  "holds passwords in clear and could replace a store file "
                                  "there. Choose a file outside it")
                .arg(shown, QDir::toNativeSeparators(paths.appDataDir));
    return {};
}

} // namespace vqx::transfer
