// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <functional>
#include <optional>

namespace tavelo::platform {

// How often a new owner of the clipboard is looked at (who made the copy, what it offers): each
// of a burst of copies at once, then no more than a steady number a second. A client that takes
// and lets go of the clipboard thousands of times a second costs a few looks a second, and the
// owner it leaves is looked at once the rate allows.
class OwnerChanges {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kBurst = 20;
    static constexpr int kPerSecond = 20;

    explicit OwnerChanges(std::function<Clock::time_point()> now = Clock::now);

    // None when a new owner may be looked at now (and it counts as looked at); else how long
    // until one may.
    std::optional<std::chrono::milliseconds> waitForNextLook();

private:
    std::function<Clock::time_point()> now_;
    double looksAllowed_ = kBurst;
    Clock::time_point counted_;
};

}  // namespace tavelo::platform
