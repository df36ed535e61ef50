// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Geometry.h"

namespace tavelo::popup {

using platform::Point;
using platform::Rect;
using platform::Screen;
using platform::Size;

// The text form of a stored origin: "{x, y}".
std::string formatPoint(Point p);
// Reads the first two numbers of the text; a missing number reads as 0.
Point parsePoint(std::string_view text);

// Where the panel's bottom-left corner goes when it is shown: the saved origin if it lies on
// some screen's visible frame; otherwise centred horizontally on the visible frame of the
// screen under the mouse (else the main screen), 80 points above its vertical centre. None when
// there is no screen at all.
std::optional<Point> panelOrigin(const std::optional<std::string>& savedOrigin,
                                 const std::vector<Screen>& screens, Point mouse,
                                 std::optional<std::size_t> mainScreen, Size panelFrame);

}  // namespace tavelo::popup
