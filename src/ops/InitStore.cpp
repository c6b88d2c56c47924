#include "ops/InitStore.h"

#include "app/AppState.h"
#include "app/Startup.h"
#include "base/PasswordRecord.h"
#include "base/SettingsRecord.h"
#include "crypto/Ansi.h"
#include "crypto/ModCrypt.h"
#include "fs/FileIo.h"
#include "store/FolderList.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace vqx::ops {

namespace {

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// "" when the path is free for a directory or is one (not through a link).
QString directoryRefusal(const QString& path) {
    const QFileInfo fi(path);
    if (fi.isSymLink())
        return QStringLiteral("%1 is a symbolic link; Vellumark QX does not start with a link "
                              "there. Use --data-dir with the real directory")
            .arg(native(path));
    if (fi.exists() && !fi.isDir())
        return QStringLiteral("%1 is in the way: it is not a directory").arg(native(path));
    return {};
}

// "" when the path is free for a store file or holds a plain file.
QString fileRefusal(const QString& path) {
    const QFileInfo fi(path);
    if (fi.isSymLink() || (fi.exists() && !fi.isFile()))
        return QStringLiteral("%1 is in the way: it is not a plain file").arg(native(path));
    return {};
}

// A settings file that the program has already run with holds the user's choices: kept.
bool usedSettings(const QString& path) {
    const auto s = Settings::readFile(path);
    return s && QFileInfo(path).size() == Settings::kSize && s->RunState >= 0 && s->StartState == 2;
}

} // namespace

QString initRefusal(const AppPaths& paths) {
    for (const QString& dir : {paths.appDataDir, paths.dataRoot})
        if (QString r = directoryRefusal(dir); !r.isEmpty())
            return r;
    for (const QString& file : {paths.settingsFile, paths.passwordFile})
        if (QString r = fileRefusal(file); !r.isEmpty())
            return r;
    if (QFileInfo(paths.passwordFile).size() >= PasswordRecord::kSize)
        return QStringLiteral("a store exists in %1: its password file %2 holds a window "
                              "password. Nothing was changed")
            .arg(native(paths.appDataDir), native(paths.passwordFile));
    if (QFileInfo(paths.dataRoot).isDir()) {
        // Any folder or links file, a link among them: sets would be read under a new password.
        const QStringList held =
            QDir(paths.dataRoot)
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString& name : held) {
            const QFileInfo fi(joinPath(paths.dataRoot, name));
            if (fi.isDir() || fi.isSymLink() ||
                name.compare(kLinksFileName, Qt::CaseInsensitive) == 0 ||
                name.compare(kKeyFileName, Qt::CaseInsensitive) == 0)
                return QStringLiteral("a store exists in %1: its data root holds %2. Nothing "
                                      "was changed")
                    .arg(native(paths.appDataDir), native(fi.filePath()));
        }
    }
    return {};
}

QString newPasswordRefusal(const QString& password) {
    if (password.isEmpty())
        return QStringLiteral("the window password must not be empty");
    if (!isAnsiStorable(password))
        return QStringLiteral("the window password holds characters that the store's code page "
                              "(Windows-1252) cannot hold; it could never be typed again. Use "
                              "letters, digits and signs of Western European languages");
    // The password file keeps the cipher text after a nine-digit length in a 512-byte field.
    constexpr int kLongest = PasswordRecord::kFieldWidth - 9;
    if (password.size() > kLongest)
        return QStringLiteral("the window password is longer than %1 characters").arg(kLongest);
    return {};
}

namespace {

Status makeStoreDirs(const AppPaths& paths) {
    for (const QString& dir : {paths.appDataDir, paths.dataRoot})
        if (const Status made = makeOwnerDir(dir); !made)
            return made;
    if (!usedSettings(paths.settingsFile)) {
        // The state after a first run, with the main window's first activation already past:
        // the default-password hint it would show is not true of this store.
        Settings s = Settings::neverRun();
        applyFirstRunDefaults(s, QDateTime::currentDateTime());
        s.RunState = 1;
        s.StartState = 2;
        if (const Status w = s.writeFile(paths.settingsFile); !w)
            return w;
    }
    return {};
}

} // namespace

Status createStrongStore(const AppPaths& paths, const QString& password, const KdfParams* kdf) {
    if (const Status made = makeStoreDirs(paths); !made)
        return made;
    KeyCreate key = createKeyFile(password, kdf);
    if (!key.ok())
        return Status::failure(key.error);
    // Never leave a key file nobody can open.
    if (!openKeyFile(key.file, password).ok())
        return Status::failure(QStringLiteral("the new key file did not open"));
    return writeFileAtomic(keyFilePath(paths.dataRoot), key.file);
}

Status createStore(const AppPaths& paths, const QString& password) {
    if (const Status made = makeStoreDirs(paths); !made)
        return made;
    ModCrypt crypt;
    CryptSession session(crypt);
    if (!session.ok())
        return Status::failure(QStringLiteral("the cipher service is not available"));
    const PasswordRecord record = PasswordRecord::make(crypt, password, kDefaultCheckValue);
    if (!record.opensWith(crypt, password)) // never leave a password file nobody can open
        return Status::failure(QStringLiteral("the password record did not check out"));
    return record.writeFile(paths.passwordFile);
}

} // namespace vqx::ops
