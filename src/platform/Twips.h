#pragma once

class QWidget;

namespace vqx {

// Window geometry is kept in twips: 1440 per logical inch, so 15 per pixel at 96 dpi. The
// widget's logical dpi scales it; without a widget 96 dpi is assumed.
int twipsToPx(double twips, const QWidget* widget);
double pxToTwips(int px, const QWidget* widget);

} // namespace vqx
