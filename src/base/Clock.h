#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>

namespace vqx {

// Where the program takes the current time from; tests pass a clock they set.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

// The clock panel of the status bar. Modes: 0 the regional short date, two blanks and the
// regional time; 1 UTC and 2 local time, both as "m-d-yyyy  hh:mm:ss" with " UTC" or " LOC".
// With the clock off (ClockOff 1) the panel is empty whatever the mode.
QString clockText(qint16 clockOff, qint16 clockMode, const QDateTime& now,
                  const QLocale& locale = QLocale::system(),
                  const QTimeZone& localZone = QTimeZone::systemTimeZone());
// Right mouse button on the status bar: 0 -> 1 -> 2 -> 0 (an unknown mode starts again at 0).
qint16 nextClockMode(qint16 clockMode);
// Double-click on the clock panel: 0 becomes 1, anything else 0.
qint16 toggledClockOff(qint16 clockOff);

} // namespace vqx
