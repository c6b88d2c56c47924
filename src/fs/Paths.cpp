/*
 * Builds every path the program uses from two directories, the program's own and the app data
 * directory. The app data directory comes from the environment, and an AppPaths value derives each
 * file's place from it. storeOwnName tells whether a name, in any letter case, clashes with one of
 * the store's own files or places.
 */
#include "fs/Paths.h"

#include "fs/FileIo.h"
#include "fs/StoreNames.h"

#include <QDir>
#include <QFileInfo>
#include <QtGlobal>

namespace vqx {

// A name is never trimmed, and an empty dir yields the name alone. For example, ("", "x") gives
// "x", while ("/a/", "x") and ("/a", "x") both give "/a/x".
QString joinPath(const QString& dir, const QString& name) {
    if (dir.isEmpty())
        return name;
    if (dir.endsWith(QLatin1Char('/')))
        return dir + name;
    return dir + QLatin1Char('/') + name;
}

QString AppPaths::defaultAppDataDir() {
    const QString override = qEnvironmentVariable("VELLUMARK_DATA_DIR");
    // A relative override is taken against the current working directory and then cleaned, so
    // "d/../e" run from /w becomes /w/e.
    if (!override.isEmpty())
        return QDir::cleanPath(QFileInfo(override).absoluteFilePath());
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    // An unset or relative XDG_DATA_HOME is ignored in favour of ~/.local/share, as the XDG base
    // directory rules require.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = joinPath(QDir::homePath(), QStringLiteral(".local/share"));
    return joinPath(QDir::cleanPath(base), kAppDataName);
}

AppPaths AppPaths::forAppData(const QString& programDir, const QString& appDataDir) {
    AppPaths p;
    p.programDir = programDir;
    p.appDataDir = appDataDir;
    p.dataRoot = joinPath(appDataDir, kDataRootName);
    // The settings file here and templateSettingsFile share one name. Only their directories
    // differ: this one sits in app data, the template beside the program.
    p.settingsFile = joinPath(appDataDir, kSettingsFileName);
    p.passwordFile = joinPath(appDataDir, kPasswordFileName);
    p.rootLinksFile = joinPath(p.dataRoot, kLinksFileName);
    p.templateSettingsFile = joinPath(programDir, kSettingsFileName);
    p.defPagePath = joinPath(programDir, QStringLiteral("DefPage.htm"));
    p.stopPopsPath = joinPath(programDir, QStringLiteral("StopPops.htm"));
    p.helpPath = joinPath(programDir, QStringLiteral("VellumarkQXHelp.htm"));
    return p;
}

// Returns the store's own spelling of the matching name, not the caller's, so "velkey.dab" gives
// "VelKey.dab". Each file is also checked under the name stagedPath gives it. A name matching
// nothing gives an empty string.
QString storeOwnName(const QString& name) {
    // Files, each also under the name its atomic write or switch stages it beside itself.
    const QString files[] = {kSettingsFileName, kPasswordFileName,    kLinksFileName,
                             kKeyFileName,      kOwnSettingsFileName, kSwitchJournalName,
                             kSwapJournalName,  kInstanceLockName,    kTempCopyOriginName};
    for (const QString& file : files)
        for (const QString& own : {file, QFileInfo(stagedPath(file)).fileName()})
            if (name.compare(own, Qt::CaseInsensitive) == 0)
                return own;
    // Places: where moved sets and a moved folder wait, where a file set is swapped.
    for (const QString& place : {kMovedSetsName, kTempCopyName, kSetStagingName, kSetOutgoingName})
        if (name.compare(place, Qt::CaseInsensitive) == 0)
            return place;
    return {};
}

// Reads the environment again on every call, so a change to VELLUMARK_DATA_DIR is seen by the next
// resolve.
AppPaths AppPaths::resolve(const QString& programDir) {
    return forAppData(programDir, defaultAppDataDir());
}

} // namespace vqx
