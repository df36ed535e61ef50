#pragma once

#include <QPoint>
#include <QRect>
#include <vector>

#include "popup/PanelPlacement.h"

// Converts between Qt's global coordinates (y down, origin at the primary screen's top-left)
// and the y-up points the placement rule and the stored origin use (origin at the primary
// screen's bottom-left).
namespace tavelo::geometry {

std::vector<popup::Screen> screens();
std::optional<std::size_t> primaryScreenIndex();
popup::Point mouse();
popup::Point bottomLeftOf(const QRect& frame);
// The top-left corner, in Qt's coordinates, of a frame of `size` whose bottom-left is `origin`.
QPoint topLeftFor(popup::Point origin, QSize size);

}  // namespace tavelo::geometry
