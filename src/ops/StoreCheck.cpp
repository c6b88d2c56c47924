/*
 * Checks the files beside the folder tree, reading each the way the program would and collecting
 * one line per problem. checkStoreFiles looks at the application-data directory first and stops if
 * it is missing or not a directory. It then checks the settings file and, depending on
 * isStrongStore, either the password file or the key file, setting the matching flags in
 * StoreFilesCheck. Record files are read at most one byte past their record size, so an oversize
 * file is caught without reading it whole. settingsProblems works on bytes alone and is given them
 * here after any extra bytes are cut off.
 */
#include "ops/StoreCheck.h"

#include "crypto/StrongKey.h"
#include "fs/FileIo.h"
#include "ops/OpenStore.h"
#include "store/FolderList.h"

#include "base/Module1.h"
#include "base/PasswordRecord.h"
#include "base/SettingsRecord.h"
#include "fs/FileIo.h"

#include <QFileInfo>

#include <cmath>

namespace vqx::ops {

namespace {

// A record file read for checking: never more than one byte past the record, so that a huge
// file costs nothing and a longer one still shows.
Result<QByteArray> readRecordFile(const QString& path, int recordSize) {
    return readWholeFile(path, Links::Refuse, recordSize + 1);
}

// Example: a 100-byte record read as 101 bytes reports the file's real size, say 4096, while a
// read of 80 bytes reports 80.
QString sizeText(const QString& path, qint64 readBytes, int recordSize) {
    // The read stopped one byte past the record; the file's own size says how much more.
    const qint64 size = readBytes > recordSize ? QFileInfo(path).size() : readBytes;
    return QString::number(size);
}

void checkSettings(const QString& path, QStringList& problems) {
    const QFileInfo fi(path);
    // Only a path with nothing at all counts as missing. A link, even a dangling one, goes on to
    // the read, which is told to refuse links and so reports it as unreadable.
    if (!fi.exists() && !fi.isSymLink()) {
        problems << QStringLiteral("%1: missing; Vellumark QX would start from its template "
                                   "as on a first run (window, columns and options reset)")
                        .arg(path);
        return;
    }
    auto bytes = readRecordFile(path, Settings::kSize);
    if (!bytes) {
        problems << QStringLiteral("%1: cannot read: %2").arg(path, bytes.error());
        return;
    }
    // The oversize is reported here with the file's real size. The bytes are then cut to one
    // record, so settingsProblems checks the record itself and does not report the length a second
    // time.
    if (bytes->size() > Settings::kSize) {
        problems << QStringLiteral("%1: wrong size %2 bytes (expected %3)")
                        .arg(path, sizeText(path, bytes->size(), Settings::kSize))
                        .arg(Settings::kSize);
        bytes.value().truncate(Settings::kSize);
    }
    for (const QString& p : settingsProblems(*bytes))
        problems << QStringLiteral("%1: %2").arg(path, p);
}

void checkPasswordFile(const QString& path, StoreFilesCheck& out) {
    auto bytes = readRecordFile(path, PasswordRecord::kSize);
    if (!bytes) {
        out.problems << QStringLiteral("%1: cannot read: %2").arg(path, bytes.error());
        return;
    }
    // Short of one record, the file counts as holding no password: passwordRecord stays false and
    // no field is examined.
    if (bytes->size() < PasswordRecord::kSize) {
        out.problems << QStringLiteral("%1: %2 bytes, no password record (needs %3)")
                            .arg(path)
                            .arg(bytes->size())
                            .arg(PasswordRecord::kSize);
        return;
    }
    // A whole record is present even when the file runs longer; the extra length is only reported.
    out.passwordRecord = true;
    if (bytes->size() != PasswordRecord::kSize)
        out.problems << QStringLiteral("%1: wrong size %2 bytes (expected %3)")
                            .arg(path, sizeText(path, bytes->size(), PasswordRecord::kSize))
                            .arg(PasswordRecord::kSize);
    // Fields 0 and 1 start at byte 0 and byte kFieldWidth. Problems name them field 1 and field 2.
    for (int field = 0; field < 2; ++field)
        if (ReadPrefixedField(bytes->constData() + field * PasswordRecord::kFieldWidth,
                              PasswordRecord::kFieldWidth)
                .damaged)
            out.problems
                << QStringLiteral("%1: field %2 has a bad length prefix").arg(path).arg(field + 1);
}

} // namespace

QStringList settingsProblems(const QByteArray& bytes) {
    // A short record is the only problem reported, since there is nothing to parse.
    if (bytes.size() < Settings::kSize)
        return {QStringLiteral("%1 bytes, not a whole settings record (%2 bytes); Vellumark QX "
                               "does not start with it. Remove the file to start from the "
                               "template's settings")
                    .arg(bytes.size())
                    .arg(Settings::kSize)};
    QStringList problems;
    if (bytes.size() > Settings::kSize)
        problems
            << QStringLiteral("longer than one settings record (%1 bytes)").arg(Settings::kSize);
    // Only the first record is parsed. If parsing fails, its error is added to what was found so
    // far and the field checks are skipped.
    const auto parsed = Settings::fromBytes(bytes.left(Settings::kSize));
    if (!parsed)
        return problems << parsed.error();
    const Settings& s = *parsed;

    // Numbers the window would be laid out with, and dates the program shows.
    const std::pair<const char*, double> numbers[] = {
        {"window left", s.window[0]},
        {"window top", s.window[1]},
        {"window width", s.window[2]},
        {"window height", s.window[3]},
        {"font size", s.fontSize},
        {"column 1 width", s.columnWidths[0]},
        {"column 2 width", s.columnWidths[1]},
        {"column 3 width", s.columnWidths[2]},
        {"column 4 width", s.columnWidths[3]},
        {"splitter position", s.LeftPaneWidth},
        {"password delete time", s.PassDeleteTime},
        {"last run time", s.LastRun},
    };
    // isfinite rejects infinities as well as NaN, and both are reported as not a number.
    for (const auto& [name, value] : numbers)
        if (!std::isfinite(value))
            problems << QStringLiteral("the %1 is not a number").arg(QLatin1String(name));

    // Text the program would use as it is, NUL characters and all.
    const std::pair<const char*, const QString*> texts[] = {
        {"font name", &s.fontName},
        {"back-up directory", &s.BackupDir},
        {"browser path", &s.BrowserPath},
    };
    for (const auto& [name, value] : texts)
        if (value->contains(QChar(0)))
            problems << QStringLiteral("the %1 holds NUL characters").arg(QLatin1String(name));

    // What start-up replaces by the defaults.
    if (s.MsgFlags.size() != 100 || s.MsgFlags.contains(QChar(0)))
        problems << QStringLiteral("the message flags are unreadable; the \"Don't Show This "
                                   "Message\" choices are reset at the next start");
    return problems;
}

StoreFilesCheck checkStoreFiles(const AppPaths& paths) {
    StoreFilesCheck out;
    const QFileInfo dir(paths.appDataDir);
    // A linked data directory is reported but checked further. A missing or non-directory path
    // instead ends the check.
    if (dir.isSymLink()) {
        out.problems << QStringLiteral("the data directory %1 is a symbolic link; Vellumark QX "
                                       "does not start with it")
                            .arg(paths.appDataDir);
    } else if (!dir.exists()) {
        out.problems << QStringLiteral("no Vellumark QX data directory %1 (vellumark-cli init "
                                       "makes a new store)")
                            .arg(paths.appDataDir);
        return out;
    } else if (!dir.isDir()) {
        out.problems
            << QStringLiteral("the data directory %1 is not a directory").arg(paths.appDataDir);
        return out;
    }
    // isDir follows links, so a link to a directory still counts as usable.
    out.dataDirUsable = dir.isDir();
    checkSettings(paths.settingsFile, out.problems);
    out.strong = isStrongStore(paths);
    // A compatible store is judged by its password file, and the key file is not looked at.
    if (!out.strong) {
        checkPasswordFile(paths.passwordFile, out);
        return out;
    }
    // A strong store's password is checked by its key file; no password file is kept (its
    // quick check would let a password be guessed without the key derivation's cost).
    const QString keyFile = keyFilePath(paths.dataRoot);
    // As when the store is opened, the read is capped at one byte past a key file's size and links
    // are refused.
    auto bytes = readWholeFile(keyFile, Links::Refuse, KeyFileInfo::kSize + 1);
    if (!bytes) {
        out.problems << QStringLiteral("%1: cannot read: %2").arg(keyFile, bytes.error());
        return out;
    }
    // Only the key file's layout is read, with no password. keyFileSound therefore says the file
    // is whole, not that any password opens it.
    const KeyOpen layout = readKeyFile(*bytes);
    if (layout.fault != KeyFault::None) {
        out.problems << QStringLiteral("%1: the key file is damaged or unreadable (%2); no set "
                                       "can be read without it: put back a back-up copy")
                            .arg(keyFile, layout.error);
        return out;
    }
    out.keyFileSound = true;
    return out;
}

} // namespace vqx::ops
