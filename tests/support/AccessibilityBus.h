// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/Process.h"

namespace tavelo::test {

// The accessibility bus of a test session, as a screen reader's start leaves it: Debian's
// at-spi-bus-launcher on the session's bus, with accessibility switched on, so that programs
// started afterwards expose their widgets. Stopped (by process group) when this object goes.
class AccessibilityBus {
public:
    explicit AccessibilityBus(std::map<std::string, std::string> session);
    ~AccessibilityBus();

    // Tavelo's accessible tree, read as a screen reader reads it: one line per accessible,
    // "depth|role|name|description|states" (and "|text=…|caret=…" for text).
    std::vector<std::string> tavelosTree() const;
    // Starts listening to the events a screen reader announces; its output gets one line per
    // event, "type|role|name|detail1", once it has said "ready".
    std::unique_ptr<Process> listen() const;

private:
    std::map<std::string, std::string> session_;
    // The launcher's own runtime folder, where it puts the bus's socket: without one it uses a
    // fixed folder of the user's, which tests running side by side would share.
    std::string runtime_;
    std::unique_ptr<Process> launcher_;
};

}  // namespace tavelo::test
