#pragma once

#include <QPoint>
#include <QRect>

#include <optional>

class QWidget;

namespace vqx {

// Places a top-level window, before it is shown, wholly on the screen that holds `anchor`
// (the main window): at `topLeft` when given (moved in as far as needed), else centred over
// the anchor. Without an anchor the primary screen counts.
void placeOnAnchorScreen(QWidget* window, const QWidget* anchor,
                         std::optional<QPoint> topLeft = std::nullopt);

// Places a top-level window beside `anchor` (to its right, else to its left, at its top) so that
// it covers nothing of it; where neither side has room, on the side with more, moved in as far
// as needed to be wholly on the anchor's screen. For windows the user works beside, such as the
// add-page window while the page is filled in the internal browser.
void placeBesideAnchor(QWidget* window, const QWidget* anchor);

// The same beside another program's window, `frame` being where that window is on the desktop
// (its frame included): on the screen that holds the frame's middle, else on `anchor`'s. For
// the add-page window beside the desktop browser window the user picked.
void placeBesideFrame(QWidget* window, const QRect& frame, const QWidget* anchor);

} // namespace vqx
