/*
 * Checks a directory chosen as the back-up directory and builds the message-window texts about it.
 * backupDirRefusal compares link-resolved paths; backupDirAccessTest writes and removes a uniquely
 * named probe file; fileSetParts counts which pieces of a file set are already present.
 */
#include "backup/BackupDirChoice.h"

#include "base/Messages.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

namespace vqx {

namespace {

const QString e;

// The directory as the system finds it (links resolved), with a trailing "/".
QString resolved(const QString& dir) {
    // canonicalPath is empty for a path that does not exist, so the cleaned absolute path stands
    // in for it.
    QString c = QDir(dir).canonicalPath();
    if (c.isEmpty())
        c = QDir::cleanPath(QFileInfo(dir).absoluteFilePath());
    // The trailing slash makes the prefix tests below match whole components: "/d/app/" is not a
    // prefix of "/d/app2/", while "/d/app" would be.
    return c.endsWith(QLatin1Char('/')) ? c : c + QLatin1Char('/');
}

} // namespace

QString backupDirRefusal(const AppPaths& paths, const QString& dir) {
    const QString chosen = resolved(dir);
    // Skipped when empty, since QDir("") means the current directory, which would then be refused.
    if (!paths.programDir.isEmpty() && chosen == resolved(paths.programDir))
        return msgLines({e, e,
                         QStringLiteral("You Should Not Choose Vellumark' Install Directory Which "
                                        "Contains Vellumark' Default Start-Up Files.")});
    const QString appData = resolved(paths.appDataDir);
    // Both directions: "/d/app/x/" lies inside "/d/app/", and "/d/" holds it; either is refused.
    if (chosen.startsWith(appData) || appData.startsWith(chosen))
        return msgLines({e, e, QStringLiteral("You Should Not Choose Vellumark' Data Dir"),
                         QStringLiteral("Which Contains Your Current "),
                         QStringLiteral("Vellumark Data Files.")});
    return {};
}

Status backupDirAccessTest(const QString& dir) {
    // QTemporaryFile fills the XXXXXX with a unique name, so no existing file is opened or
    // overwritten.
    QTemporaryFile probe(QDir(dir).filePath(QStringLiteral(".vellumark-access-XXXXXX")));
    if (!probe.open())
        return Status::failure(
            QStringLiteral("cannot write in %1: %2").arg(dir, probe.errorString()));
    const QByteArray bytes("access test\n");
    // A short write or a failed flush both count as not writable.
    if (probe.write(bytes) != bytes.size() || !probe.flush())
        return Status::failure(
            QStringLiteral("cannot write in %1: %2").arg(dir, probe.errorString()));
    const QString name = probe.fileName();
    probe.close();
    // A probe that is already gone counts as removed; only one still present is a failure.
    if (!probe.remove() && QFileInfo::exists(name))
        return Status::failure(QStringLiteral("cannot remove %1").arg(name));
    return {};
}

// Returns 0 to 2.
int fileSetParts(const QString& dir) {
    int parts = 0;
    if (QFileInfo(QDir(dir).filePath(kPasswordFileName)).isFile())
        ++parts;
    if (QFileInfo(QDir(dir).filePath(kDataRootName)).isDir())
        ++parts;
    return parts;
}

QString backupDirHasFilesQuestion() {
    return msgLines(
        {QStringLiteral("Your New Back-Up Directory Has Files In It."),
         QStringLiteral("If You Know That This Is A Good Back-Up Set,"),
         QStringLiteral("Click -No- And Vellumark Will Keep The Set."),
         QStringLiteral("Otherwise,"),
         QStringLiteral(
             "Click -Yes- And Vellumark Will Clear The Directory Of All Files And Subdirs."),
         QStringLiteral("Do You Want The Files To Be Deleted?")});
}

QString backupDirNotSavedMessage() {
    return msgLines({e, QStringLiteral("An Error Occurred:"),
                     QStringLiteral("Your New Back-Up Directory Could Not Be Saved."),
                     QStringLiteral("Either It Does Not Exist,"), QStringLiteral("Or"),
                     QStringLiteral("All Of Its Files Could Not Be Deleted."),
                     QStringLiteral("(To Clean The Directory)")});
}

} // namespace vqx
