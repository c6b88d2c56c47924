/*
 * Converts between twips and pixels at the widget's horizontal logical dpi. For example, at 96
 * dpi, 1500 twips × 96 / 1440 = 100 px.
 */
#include "platform/Twips.h"

#include <QWidget>

#include <cmath>

namespace vqx {

namespace {

constexpr double kTwipsPerInch = 1440.0;

double logicalDpi(const QWidget* widget) {
    const int dpi = widget ? widget->logicalDpiX() : 96;
    // A zero or negative dpi falls back to 96, so no conversion divides by zero.
    return dpi > 0 ? dpi : 96.0;
}

} // namespace

int twipsToPx(double twips, const QWidget* widget) {
    return static_cast<int>(std::lround(twips * logicalDpi(widget) / kTwipsPerInch));
}

double pxToTwips(int px, const QWidget* widget) {
    return px * kTwipsPerInch / logicalDpi(widget);
}

} // namespace vqx
