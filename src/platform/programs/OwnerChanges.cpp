// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/programs/OwnerChanges.h"

#include <algorithm>
#include <cmath>

namespace tavelo::platform {

// Keeps a fractional allowance of looks: each call credits the time since the previous call,
// capped at kBurst, then spends one look or returns the wait until a whole one is there.
OwnerChanges::OwnerChanges(std::function<Clock::time_point()> now)
    : now_(std::move(now)), counted_(now_()) {}

std::optional<std::chrono::milliseconds> OwnerChanges::waitForNextLook() {
    const auto now = now_();
    const std::chrono::duration<double> passed = now - counted_;
    counted_ = now;
    looksAllowed_ = std::min<double>(kBurst, looksAllowed_ + passed.count() * kPerSecond);
    if (looksAllowed_ >= 1) {
        looksAllowed_ -= 1;
        return std::nullopt;
    }
    // Rounded up, so waiting this long suffices: 0.5 looks left gives 0.5 * 1000 / 20 = 25 ms.
    return std::chrono::milliseconds(
        static_cast<long>(std::ceil((1 - looksAllowed_) * 1000.0 / kPerSecond)));
}

}  // namespace tavelo::platform
