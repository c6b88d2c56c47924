/*
 * Converts between QDateTime and OLE day counts, with local midnight of 1899-12-30 as day 0. The
 * fraction's magnitude is the time of day, so -1.25 is 1899-12-29 06:00, and both functions agree
 * on this.
 */
#include "base/OleDate.h"

#include <cmath>

namespace vqx {
namespace {
const QDate kEpoch(1899, 12, 30);
}

double toOleDate(const QDateTime& t) {
    const QDateTime local = t.toLocalTime();
    const qint64 days = kEpoch.daysTo(local.date());
    const double frac = local.time().msecsSinceStartOfDay() / 86400000.0;
    // Before the epoch the fraction counts away from zero, as OLE dates do.
    return days >= 0 ? days + frac : days - frac;
}

QDateTime fromOleDate(double value) {
    // Non-finite values and values beyond 3 million days give an invalid QDateTime.
    if (!std::isfinite(value) || std::fabs(value) > 3.0e6)
        return {};
    const double whole = std::trunc(value);
    const double frac = std::fabs(value - whole);
    const QDate date = kEpoch.addDays(static_cast<qint64>(whole));
    const QTime time = QTime::fromMSecsSinceStartOfDay(
        static_cast<int>(std::llround(frac * 86400000.0) % 86400000));
    return QDateTime(date, time);
}

} // namespace vqx
