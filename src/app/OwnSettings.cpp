/*
 * Reads and writes the program's own small settings file of "Name=value" lines. readFile starts
 * from the defaults, lets each recognised name override its field with a range-checked value, and
 * then makes sure at least one generator class stays on. writeFile writes all six names in a fixed
 * order with 0/1 booleans, so readFile reads back what it wrote.
 */
#include "app/OwnSettings.h"

#include "fs/FileIo.h"
#include "fs/Paths.h"
#include "fs/StoreNames.h"

#include <QStringList>

namespace vqx {

namespace {

// Gives the trimmed text as a number only when it parses and lies in [low, high], otherwise
// fallback; with 0..1440, " 30 " gives 30, while "2000" and "abc" give the fallback. Trimming also
// drops a trailing "\r" left by CRLF line ends.
int inRange(const QString& text, int low, int high, int fallback) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok && v >= low && v <= high ? v : fallback;
}

} // namespace

QString ownSettingsPath(const QString& appDataDir) {
    return joinPath(appDataDir, kOwnSettingsFileName);
}

OwnSettings OwnSettings::readFile(const QString& path) {
    OwnSettings s;
    const Result<QByteArray> bytes = readWholeFile(path);
    if (!bytes)
        return s;
    // A bad value falls back to these defaults, not to whatever an earlier line of the same name
    // set.
    const OwnSettings d;
    for (const QString& line : QString::fromUtf8(bytes.value()).split(QLatin1Char('\n'))) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Skips lines with no '=' and lines that start with '=', which would have an empty name.
        if (eq <= 0)
            continue;
        const QString name = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1);
        // Only 0 or 1 is accepted; "2" or "yes" gives the field's default.
        const auto flag = [&](bool fallback) {
            return inRange(value, 0, 1, fallback ? 1 : 0) == 1;
        };
        // Unknown names are ignored, and when a name repeats, the last line wins.
        if (name == QLatin1String("IdleLockMinutes"))
            s.IdleLockMinutes = inRange(value, 0, kMaxIdleMinutes, d.IdleLockMinutes);
        else if (name == QLatin1String("GenLength"))
            s.GenLength = inRange(value, kMinGeneratedLength, kMaxGeneratedLength, d.GenLength);
        else if (name == QLatin1String("GenLower"))
            s.GenLower = flag(d.GenLower);
        else if (name == QLatin1String("GenUpper"))
            s.GenUpper = flag(d.GenUpper);
        else if (name == QLatin1String("GenDigits"))
            s.GenDigits = flag(d.GenDigits);
        else if (name == QLatin1String("GenSymbols"))
            s.GenSymbols = flag(d.GenSymbols);
    }
    if (!s.GenLower && !s.GenUpper && !s.GenDigits && !s.GenSymbols)
        s.GenLower = true; // a generator needs one class
    return s;
}

Status OwnSettings::writeFile(const QString& path) const {
    const QString text = QStringLiteral("IdleLockMinutes=%1\nGenLength=%2\nGenLower=%3\n"
                                        "GenUpper=%4\nGenDigits=%5\nGenSymbols=%6\n")
                             .arg(IdleLockMinutes)
                             .arg(GenLength)
                             .arg(int(GenLower))
                             .arg(int(GenUpper))
                             .arg(int(GenDigits))
                             .arg(int(GenSymbols));
    // The booleans go out as 0/1, the only values flag() accepts on reading.
    return writeFileAtomic(path, text.toUtf8());
}

} // namespace vqx
