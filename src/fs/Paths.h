#pragma once

#include <QString>

namespace vqx {

// Joins a directory and a name with one "/"; every path of the program is built here.
QString joinPath(const QString& dir, const QString& name);

// File names of the store.
inline const QString kSettingsFileName = QStringLiteral("VelSetts.ini");
inline const QString kPasswordFileName = QStringLiteral("VelFil.ini");
inline const QString kLinksFileName = QStringLiteral("VelURL.dab");
// A strong store's key file in the data root: while it is there, every links file of the
// store is in the strong form.
inline const QString kKeyFileName = QStringLiteral("VelKey.dab");
inline const QString kDataRootName = QStringLiteral("Vellumark QX");
inline const QString kAppDataName = QStringLiteral("VellumarkQX");
inline const QString kUndoDirName = QStringLiteral("UnDo");
inline const QString kInstanceLockName = QStringLiteral(".vellumark-qx.lock");

struct AppPaths {
    QString programDir; // directory of the executable; holds the template and the pages
    QString appDataDir; // settings file, password file, undo directory
    QString dataRoot;   // root folder of the folder tree
    QString settingsFile;
    QString passwordFile;
    QString rootLinksFile;
    QString templateSettingsFile;
    QString defPagePath;
    QString stopPopsPath;
    QString helpPath;

    // programDir as given; appDataDir from VELLUMARK_DATA_DIR, else $XDG_DATA_HOME/VellumarkQX
    // (default ~/.local/share/VellumarkQX).
    static AppPaths resolve(const QString& programDir);
    static AppPaths forAppData(const QString& programDir, const QString& appDataDir);
    static QString defaultAppDataDir();
};

} // namespace vqx
