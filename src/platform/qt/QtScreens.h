// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPoint>
#include <QRect>

#include "platform/Screens.h"

namespace tavelo::platform {

// Qt's screens. Converts between Qt's global coordinates (y down, origin at the
// primary screen's top-left) and the y-up points of Geometry.h (origin at the primary screen's
// bottom-left).
class QtScreens : public Screens {
public:
    std::vector<Screen> screens() const override;
    std::optional<std::size_t> mainScreen() const override;
    Point mouse() const override;

    static Point bottomLeftOf(const QRectF& rect);
    // The top-left corner, in Qt's coordinates, of a rectangle `height` high whose bottom-left
    // corner is `origin`.
    static QPointF topLeftFor(Point origin, double height);
};

}  // namespace tavelo::platform
