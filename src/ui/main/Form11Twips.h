#pragma once

#include <QWidget>

#include <cmath>

namespace vqx {

// Window geometry is kept in twips: 1440 per logical inch, 15 per pixel at 96 dpi.
inline int twipsToPx(double twips, const QWidget* widget) {
    const int dpi = widget && widget->logicalDpiX() > 0 ? widget->logicalDpiX() : 96;
    return static_cast<int>(std::lround(twips * dpi / 1440.0));
}
inline double pxToTwips(int px, const QWidget* widget) {
    const int dpi = widget && widget->logicalDpiX() > 0 ? widget->logicalDpiX() : 96;
    return px * 1440.0 / dpi;
}

} // namespace vqx
