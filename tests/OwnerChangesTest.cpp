// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/programs/OwnerChanges.h"

#include <gtest/gtest.h>

namespace tavelo::platform {
namespace {

using namespace std::chrono_literals;

// Each of a burst of copies is looked at at once; beyond it, new owners wait their turn at the
// steady rate, and a quiet while gives back the burst, no more.
TEST(OwnerChangesTest, ABurstIsLookedAtAtOnceAndMoreWaitTheirTurn) {
    OwnerChanges::Clock::time_point now{};
    OwnerChanges changes([&] { return now; });
    for (int i = 0; i < OwnerChanges::kBurst; ++i) {
        EXPECT_FALSE(changes.waitForNextLook()) << "look " << i << " of the burst";
    }
    const auto wait = changes.waitForNextLook();
    ASSERT_TRUE(wait);
    EXPECT_EQ(*wait, std::chrono::milliseconds(1000 / OwnerChanges::kPerSecond));
    now += *wait;
    EXPECT_FALSE(changes.waitForNextLook()) << "its turn came";
    EXPECT_TRUE(changes.waitForNextLook()) << "the next waits again";

    now += 1h;
    int atOnce = 0;
    while (!changes.waitForNextLook()) {
        ++atOnce;
    }
    EXPECT_EQ(atOnce, OwnerChanges::kBurst) << "a quiet hour gives back the burst, no more";
}

}  // namespace
}  // namespace tavelo::platform
