#pragma once

#include <QtGlobal>

class QWidget;

namespace vqx {

// Keeps a window above the others (flag >= 1) or not, without moving, resizing or activating
// it. A flag above 65534 is set back to 1.
void SetOnTop(QWidget* window, qint16& flag);
void SetOnTop(QWidget* window, int& flag);

} // namespace vqx
