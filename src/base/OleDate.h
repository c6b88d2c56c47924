#pragma once

#include <QDateTime>

namespace vqx {

// OLE dates: days since 1899-12-30 00:00 local time as a double, the fraction the time of day.
double toOleDate(const QDateTime& t);
QDateTime fromOleDate(double days);

} // namespace vqx
