#pragma once

#include <QPoint>

#include <optional>

class QWidget;

namespace vqx {

// Places a top-level window, before it is shown, wholly on the screen that holds `anchor`
// (the main window): at `topLeft` when given (moved in as far as needed), else centred over
// the anchor. Without an anchor the primary screen counts.
void placeOnAnchorScreen(QWidget* window, const QWidget* anchor,
                         std::optional<QPoint> topLeft = std::nullopt);

} // namespace vqx
