// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "platform/Geometry.h"

namespace tavelo::platform {

// The monitors and the mouse, in the y-up points of Geometry.h.
class Screens {
public:
    virtual ~Screens() = default;
    // In the system's order.
    virtual std::vector<Screen> screens() const = 0;
    // The index in screens() of the main screen, or none.
    virtual std::optional<std::size_t> mainScreen() const = 0;
    virtual Point mouse() const = 0;
};

}  // namespace tavelo::platform
