/*
 * Builds the status-bar clock text from a given time and steps the two clock settings. UTC and
 * local time share one fixed month-day-year layout. The default mode uses the locale's short date
 * and long time without the zone name.
 */
#include "base/Clock.h"

namespace vqx {

namespace {
QString fixedFormat(const QDateTime& t) {
    // Month and day without leading zeros, then two blanks and a 24-hour time.
    return t.toString(QStringLiteral("M-d-yyyy  HH:mm:ss"));
}
} // namespace

QString clockText(qint16 clockOff, qint16 clockMode, const QDateTime& now, const QLocale& locale,
                  const QTimeZone& localZone) {
    if (clockOff == 1)
        return QString();
    switch (clockMode) {
    case 1:
        return fixedFormat(now.toTimeZone(QTimeZone::utc())) + QStringLiteral(" UTC");
    case 2:
        return fixedFormat(now.toTimeZone(localZone)) + QStringLiteral(" LOC");
    default: {
        const QDateTime local = now.toTimeZone(localZone);
        QString timeFormat = locale.timeFormat(QLocale::LongFormat);
        // When the zone field sits at either end of the format, removing it leaves a blank there,
        // which trimmed() drops.
        timeFormat.remove(QLatin1Char('t')); // no time zone name
        return locale.toString(local.date(), QLocale::ShortFormat) + QStringLiteral("  ") +
               locale.toString(local.time(), timeFormat.trimmed());
    }
    }
}

qint16 nextClockMode(qint16 clockMode) {
    // For example, mode 2 gives 0, and so does an unknown mode such as 5.
    return clockMode == 0 ? 1 : clockMode == 1 ? 2 : 0;
}

qint16 toggledClockOff(qint16 clockOff) {
    return clockOff == 0 ? 1 : 0;
}

} // namespace vqx
