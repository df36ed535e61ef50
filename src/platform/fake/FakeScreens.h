// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Screens.h"

namespace tavelo::platform {

// Answers with whatever a test puts in the public fields; it starts with no screens, and main is
// not checked against the list.
class FakeScreens : public Screens {
public:
    std::vector<Screen> screens() const override { return all; }
    std::optional<std::size_t> mainScreen() const override { return main; }
    Point mouse() const override { return mousePosition; }

    std::vector<Screen> all;
    std::optional<std::size_t> main = 0;
    Point mousePosition;
};

}  // namespace tavelo::platform
