// SPDX-License-Identifier: GPL-3.0-or-later
#include "popup/PanelPlacement.h"

#include <gtest/gtest.h>

namespace tavelo::popup {
namespace {

// Checks the rules that choose where the panel goes, and the text form its origin is saved in.
// Points are bottom-left corners with y going up. A saved origin is used if it lies in a visible
// frame; otherwise the panel is centred, 80 higher, on the screen under the mouse or, failing
// that, on the main one.
const Size kPanel{290, 378};

// The menu bar is taken off the height alone: with y going up, that cuts the visible frame at its
// top and leaves its origin in place.
Screen screen(double x, double y, double width, double height, double menuBar = 0) {
    return {{{x, y}, {width, height}}, {{x, y}, {width, height - menuBar}}};
}

TEST(PanelPlacementTest, PointTextRoundTrips) {
    const std::pair<Point, std::string> cases[] = {
        {{255, 201}, "{255, 201}"}, {{-10, 0}, "{-10, 0}"}, {{12.5, -3.25}, "{12.5, -3.25}"}};
    for (const auto& [point, text] : cases) {
        EXPECT_EQ(formatPoint(point), text);
        EXPECT_EQ(parsePoint(text), point);
    }
    EXPECT_EQ(parsePoint("no numbers"), (Point{0, 0}));
    // A number that is missing counts as 0, and text around the numbers is skipped, so reading
    // does not fail on a damaged value.
    EXPECT_EQ(parsePoint("{7}"), (Point{7, 0}));
    EXPECT_EQ(parsePoint("x=3 y=4.5"), (Point{3, 4.5}));
}

TEST(PanelPlacementTest, ChoosesTheOrigin) {
    const Screen single{{{0, 0}, {800, 600}}, {{0, 60}, {800, 500}}};
    const Screen left = screen(0, 0, 1000, 800);
    const Screen right = screen(1000, 0, 1600, 900);
    struct Case {
        const char* name;
        std::optional<std::string> saved;
        std::vector<Screen> screens;
        Point mouse;
        std::optional<Point> expected;
    };
    // Only the origin itself has to be inside, not the whole panel, so (799, 559) is taken. Left
    // and bottom edges count as inside, right and top ones do not. On the right screen the centred
    // place is (1000 + 800 - 145, 450 - 189 + 80) = (1655, 341), with 145 and 189 being half the
    // panel.
    const Case cases[] = {
        {"first show centres on the visible frame",
         std::nullopt,
         {single},
         {10, 10},
         Point{255, 201}},
        {"a saved origin on the visible frame is used",
         "{100, 100}",
         {single},
         {10, 10},
         Point{100, 100}},
        {"the left edge is inside", "{0, 300}", {single}, {10, 10}, Point{0, 300}},
        {"the bottom edge is inside", "{300, 60}", {single}, {10, 10}, Point{300, 60}},
        {"the right edge is outside", "{800, 300}", {single}, {10, 10}, Point{255, 201}},
        {"the top edge is outside", "{300, 560}", {single}, {10, 10}, Point{255, 201}},
        {"near the top-right corner is accepted",
         "{799, 559}",
         {single},
         {10, 10},
         Point{799, 559}},
        {"below the visible frame is refused", "{300, 30}", {single}, {10, 10}, Point{255, 201}},
        {"an unreadable text reads as (0, 0)", "garbage", {single}, {10, 10}, Point{255, 201}},
        {"the screen under the mouse, not the main one",
         std::nullopt,
         {left, right},
         {1500, 400},
         Point{1000 + 800 - 145, 450 - 189 + 80}},
        {"a saved origin on the second screen",
         "{1200, 10}",
         {left, right},
         {5, 5},
         Point{1200, 10}},
        {"a mouse on no screen falls back to the main one",
         std::nullopt,
         {left, right},
         {-50, -50},
         Point{500 - 145, 400 - 189 + 80}},
        {"no screen at all", "{1, 1}", {}, {0, 0}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The main screen is the first in the list; with no screens there is no index to give, and
        // no origin comes back.
        EXPECT_EQ(
            panelOrigin(c.saved, c.screens, c.mouse,
                        c.screens.empty() ? std::nullopt : std::optional<std::size_t>(0), kPanel),
            c.expected);
    }
}

TEST(PanelPlacementTest, AMouseOnASharedEdgeSelectsExactlyOneScreen) {
    const Screen bottom = screen(0, 0, 800, 600);
    const Screen top = screen(0, 600, 800, 600);
    // For the mouse the bottom edge is outside and the top edge inside, the reverse of the rule
    // for origins. So 600 belongs to the lower screen alone, 1200 to the upper one, and 0 to
    // neither.
    for (const double y : {0.0, 1.0, 599.0, 600.0, 601.0, 1200.0}) {
        const int matches = static_cast<int>(bottom.frame.containsMouse({10, y})) +
                            static_cast<int>(top.frame.containsMouse({10, y}));
        EXPECT_EQ(matches, y == 0.0 ? 0 : 1) << y;
    }
}

}  // namespace
}  // namespace tavelo::popup
