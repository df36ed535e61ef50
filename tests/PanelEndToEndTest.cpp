// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <filesystem>

#include "support/Desktop.h"

namespace tavelo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::Desktop;
using test::eventually;
using test::Process;
using test::run;

// Runs the Tavelo binary on a desktop with a real window manager and works it from outside, by key
// presses, mouse, copies and further starts of the binary. What comes of it is read from outside
// too: whether the panel's window is viewable, what text the window in front received, and what
// was stored. Tavelo is a process of its own, so a test waits for a result within a time limit
// where it cannot be there at once. Each test starts its own desktop, and the last suite repeats
// its test under three window managers.
class PanelEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override { desktop.start(); }
    Desktop desktop{"openbox"};
};

TEST_F(PanelEndToEndTest, StartsWithoutAWindowAndASecondStartTogglesThePanel) {
    EXPECT_FALSE(desktop.probe.viewable(desktop.panel));
    // A start that finds Tavelo running passes the request on and ends with status 0; the first
    // process stays, as the last check here shows. So the second start shows the panel and the
    // third hides it.
    Process second({TAVELO_BINARY}, desktop.tavelo.environment());
    EXPECT_EQ(second.wait(test::kColdStart), 0);
    EXPECT_TRUE(desktop.shown());
    Process third({TAVELO_BINARY}, desktop.tavelo.environment());
    EXPECT_EQ(third.wait(test::kColdStart), 0);
    EXPECT_TRUE(desktop.hidden());
    EXPECT_TRUE(desktop.tavelo.process().running());
}

TEST_F(PanelEndToEndTest, TheCommandLineAnswersWithoutTouchingTheRunningTavelo) {
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string said;  // in its output, or its errors when it fails
    };
    const Case cases[] = {
        {{"--help"}, 0, "Opciones:\n"},
        {{"-h"}, 0, "--version"},
        {{"--version"}, 0, "tavelo 0.1.0\n"},
        {{"--no-such-option"}, 2, "Opci\u00f3n desconocida \u00abno-such-option\u00bb"},
        {{"stray"}, 2, "Uso: tavelo [opciones]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        std::vector<std::string> argv = {TAVELO_BINARY};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        Process tavelo(argv, desktop.tavelo.environment());
        EXPECT_EQ(tavelo.wait(test::kColdStart), c.status);
        // Answers go to the output with status 0, complaints to the errors with status 2; looking
        // in the wrong one would find nothing.
        const std::string said = c.status == 0 ? tavelo.output() : tavelo.errors();
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        // One language throughout: none of the toolkit's own texts left in English.
        for (const char* english : {"Usage:", "Options:", "Unknown option", "Displays"}) {
            EXPECT_EQ(said.find(english), std::string::npos) << said;
        }
    }
    EXPECT_FALSE(desktop.probe.viewable(desktop.panel)) << "the running Tavelo was not asked";

    // The same desktop again: an explicit --toggle does reach the running Tavelo, so the hidden
    // panel above was not just one that could not be asked.
    Process toggle({TAVELO_BINARY, "--toggle"}, desktop.tavelo.environment());
    EXPECT_EQ(toggle.wait(test::kColdStart), 0);
    EXPECT_TRUE(desktop.shown());
}

TEST_F(PanelEndToEndTest, CtrlQQuitsWhileTheTrayMenuIsOpen) {
    ASSERT_TRUE(desktop.openTrayMenu()) << "the menu did not open";
    desktop.keys({"ctrl+q"});
    EXPECT_EQ(desktop.tavelo.process().wait(test::kColdStart), 0);
}

TEST_F(PanelEndToEndTest, HotKeyTogglesWhateverTheLockKeys) {
    // X counts Num Lock and Caps Lock among the modifiers held with a key, and a grab matches only
    // the exact set, so the hot key has to work with either of them on. The empty name is the
    // round with no lock.
    for (const char* locks : {"", "Num_Lock", "Caps_Lock"}) {
        SCOPED_TRACE(locks);
        if (*locks != '\0') {
            desktop.keys({locks});
        }
        desktop.showWithHotKey();
        desktop.keys({"super+ctrl+v"});
        EXPECT_TRUE(desktop.hidden());
        // A second press turns the lock off again, so the next round starts with no lock but its
        // own.
        if (*locks != '\0') {
            desktop.keys({locks});
        }
    }
}

TEST_F(PanelEndToEndTest, TwoFastPressesShowThePanelOnceAndEndHidden) {
    // Counting starts before the keys are sent, or a quick first show could be missed.
    desktop.probe.countMaps(desktop.panel);
    desktop.keys({"super+ctrl+v", "super+ctrl+v"});
    ASSERT_TRUE(eventually([&] { return desktop.probe.maps() == 1; }, 3s))
        << "the first press shows the panel";
    EXPECT_TRUE(desktop.hidden()) << "the second hides it";
    // Counted again once the panel is hidden: the second press must not have led to another show.
    EXPECT_EQ(desktop.probe.maps(), 1);
}

TEST_F(PanelEndToEndTest, TypingFiltersAndReturnPastesIntoTheWindowInFront) {
    auto window = desktop.startTextWindow();
    desktop.copyAndWaitRecorded("first entry", "\"first entry\"");
    // The second argument is the entry as the store's file holds it, quoted and with the line
    // break written as \n, while the first is the text itself.
    desktop.copyAndWaitRecorded("second\nline \u00f1", "\"second\\nline \u00f1\"");
    desktop.copyAndWaitRecorded("third", "\"third\"");

    desktop.showWithHotKey();
    // Only the second entry holds "line", so Return takes it although "third" is newer.
    desktop.typeText("line");
    desktop.keys({"Return"});
    ASSERT_TRUE(eventually([&] { return desktop.typed() == "second\nline \u00f1"; }, 3s))
        << desktop.typed();
    EXPECT_TRUE(desktop.hidden());

    const std::string stored = desktop.tavelo.storeContent();
    // Newer entries stand nearer the start of the file, so the picked one has moved ahead of
    // "third". Were it gone, find would give npos, the largest value, and the check would fail.
    EXPECT_LT(stored.find("\"second\\nline"), stored.find("\"third\""));
    // Another copy comes after the pick: it is recorded, and the pick not again before it.
    desktop.copyAndWaitRecorded("fourth", "\"fourth\"");
    const std::string after = desktop.tavelo.storeContent();
    EXPECT_LT(after.find("\"fourth\""), after.find("\"second\\nline"));
    // The first and the last occurrence are at the same place, so there is exactly one.
    EXPECT_EQ(after.find("\"second\\nline"), after.rfind("\"second\\nline")) << "recorded once";
}

// Copy, then at once the hot key: the text just copied is the panel's first entry, picked by
// Return.
TEST_F(PanelEndToEndTest, ACopyMadeJustBeforeTheHotKeyIsTheFirstEntry) {
    auto window = desktop.startTextWindow();
    desktop.copyAndWaitRecorded("older", "\"older\"");
    std::string pasted;
    for (int round = 0; round < 5; ++round) {
        const std::string text = "just copied " + std::to_string(round);
        // Unlike the copies above, this one is not waited for: the hot key follows while the text
        // may still be unrecorded.
        auto owner = desktop.x.takeClipboard(CLIPBOARD_OWNER_BINARY, {"--text", text});
        desktop.showWithHotKey();
        desktop.keys({"Return"});
        // The text window keeps what it received, so each round expects the earlier texts followed
        // by its own.
        pasted += text;
        ASSERT_TRUE(eventually([&] { return desktop.typed() == pasted; }, 3s)) << desktop.typed();
    }
}

TEST_F(PanelEndToEndTest, AShowAfterAHideTakesKeysAndLosingTheFocusHides) {
    auto window = desktop.startTextWindow();
    desktop.copyAndWaitRecorded("alpha", "\"alpha\"");
    desktop.copyAndWaitRecorded("beta", "\"beta\"");
    desktop.showWithHotKey();
    desktop.hideWithEscape();
    desktop.showWithHotKey();
    // "beta" is the newer entry and would be picked had the typing not reached the panel; "alp"
    // leaves only "alpha". The keypad's Enter picks as Return does.
    desktop.typeText("alp");
    desktop.keys({"KP_Enter"});
    ASSERT_TRUE(eventually([&] { return desktop.typed() == "alpha"; }, 3s)) << desktop.typed();

    desktop.showWithHotKey();
    // Bringing another window to the front takes the focus from the panel, which hides with no key
    // pressed.
    desktop.xdotool({"search", "--classname", "text_window", "windowactivate"});
    EXPECT_TRUE(desktop.hidden());
}

TEST_F(PanelEndToEndTest, CtrlDigitAndAClickPickToo) {
    auto window = desktop.startTextWindow();
    desktop.copyAndWaitRecorded("alpha", "\"alpha\"");
    desktop.copyAndWaitRecorded("beta", "\"beta\"");

    desktop.showWithHotKey();
    // "beta" was copied last and is first, so the second entry is "alpha".
    desktop.keys({"ctrl+2"});
    ASSERT_TRUE(eventually([&] { return desktop.typed() == "alpha"; }, 3s)) << desktop.typed();

    desktop.showWithHotKey();
    // The second row: header and divider, the list's padding, one row and its spacing.
    desktop.xdotool(
        {"mousemove", "--window", std::to_string(desktop.panel), "100", "95", "click", "1"});
    // The pick of "alpha" moved it to the front, so the second row is now "beta", and its text
    // comes after the one already there.
    ASSERT_TRUE(eventually([&] { return desktop.typed() == "alphabeta"; }, 3s)) << desktop.typed();
}

// Typing on a Spanish keyboard: an accent typed with its dead key joins the next letter.
TEST(PanelTypingTest, ADeadKeyAccentComposesWithTheNextLetter) {
    Desktop desktop("openbox", "es");
    desktop.start();
    auto window = desktop.startTextWindow();
    desktop.copyAndWaitRecorded("caf\u00e9 con leche", "\"caf\u00e9 con leche\"");
    // Copied last, so it comes first: were the accent lost, "cafe" would match this entry and
    // Return would paste the wrong text.
    desktop.copyAndWaitRecorded("cafe solo", "\"cafe solo\"");
    desktop.showWithHotKey();
    desktop.keys({"c", "a", "f", "dead_acute", "e", "Return"});
    EXPECT_TRUE(eventually([&] { return desktop.typed() == "caf\u00e9 con leche"; }, 3s))
        << desktop.typed();
}

// The panel on the window managers Debian ships: where it lands, how it moves, what its frame
// offers.
class WindowManagerTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override { desktop.start(); }
    // gtest sets the parameter before it constructs the fixture, so GetParam() can already be used
    // here to start the window manager under test.
    Desktop desktop{GetParam()};
};

TEST_P(WindowManagerTest, ShowsLandOnOnePlaceADragMovesItAndMinimisingStoresNothing) {
    auto& d = desktop;
    std::optional<std::pair<int, int>> place;
    // Each show is compared with the one before. A placing that is off by the frame's border or
    // title would creep a little further each time, which a single show could not tell.
    for (int show = 0; show < 6; ++show) {
        SCOPED_TRACE(show);
        d.showWithHotKey();
        const auto frame = d.probe.frameTopLeft(d.panel);
        ASSERT_TRUE(frame);
        if (place) {
            EXPECT_EQ(*frame, *place);
        }
        place = frame;
        d.hideWithEscape();
    }
    EXPECT_FALSE(d.storedOrigin()) << "placing is not moving";

    // A drag by the title bar: the frame's top edge, left of its buttons.
    d.showWithHotKey();
    const auto [x, y] = *place;
    d.xdotool({"mousemove", std::to_string(x + 60), std::to_string(y + 6), "mousedown", "1"});
    // Six steps of 10 to the left and 15 down, 60 and 90 in all. The "--" keeps xdotool from
    // reading -10 as an option.
    for (int step = 0; step < 6; ++step) {
        d.xdotool({"mousemove_relative", "--", "-10", "15"});
    }
    d.xdotool({"mouseup", "1"});
    // Window managers start a move once the mouse has gone some way: the frame follows the
    // rest of the drag.
    ASSERT_TRUE(eventually([&] { return d.storedOrigin().has_value(); }, 3s));
    const auto dragged = *d.probe.frameTopLeft(d.panel);
    // Two of the six steps may go into starting the move: at least 40 of the 60 to the left and 60
    // of the 90 down must show in the frame.
    EXPECT_LE(dragged.first, x - 40);
    EXPECT_GE(dragged.second, y + 60);
    EXPECT_TRUE(d.probe.viewable(d.panel)) << "a drag is no loss of focus";
    const auto stored = *d.storedOrigin();
    // The frame's bottom-left corner, y up from the bottom of the 800-pixel screen.
    const int height = 800 - dragged.second - d.probe.frameBottom(d.panel);
    // With a frame whose top is at 200 and whose bottom counts as 400 from there, the height is
    // 800 - 200 - 400 = 200, and a left edge at 195 is stored as "{195, 200}".
    EXPECT_EQ(stored, "{" + std::to_string(dragged.first) + ", " + std::to_string(height) + "}");
    d.hideWithEscape();
    d.showWithHotKey();
    // The stored text is turned back into a place on the screen here, so an error in either
    // direction would show as a shift.
    EXPECT_EQ(d.probe.frameTopLeft(d.panel), dragged) << "the next show comes back there";

    // Only close and move, and no taskbar or pager entry.
    const auto actions = d.probe.atoms(d.panel, "_NET_WM_ALLOWED_ACTIONS");
    for (const char* action : {"_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT",
                               "_NET_WM_ACTION_RESIZE"}) {
        EXPECT_EQ(std::count(actions.begin(), actions.end(), action), 0) << action;
    }
    const auto states = d.probe.atoms(d.panel, "_NET_WM_STATE");
    const auto supported = d.probe.atoms(d.probe.root(), "_NET_SUPPORTED");
    for (const char* state : {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
        // The window manager lists in _NET_SUPPORTED the hints it knows. One it does not know is
        // not asked for, as its state on the window would say nothing.
        if (std::count(supported.begin(), supported.end(), state) > 0) {
            EXPECT_EQ(std::count(states.begin(), states.end(), state), 1) << state;
        }
    }

    // Minimised (where the window manager offers it): hidden, and nothing stored.
    if (std::count(actions.begin(), actions.end(), "_NET_WM_ACTION_MINIMIZE") > 0) {
        d.xdotool({"windowminimize", std::to_string(d.panel)});
        EXPECT_TRUE(d.hidden());
        // Minimising may move or unmap the window in the window manager's own way; the place from
        // the drag must outlast it, and the next show uses it.
        EXPECT_EQ(d.storedOrigin(), stored);
        d.showWithHotKey();
        EXPECT_EQ(d.probe.frameTopLeft(d.panel), dragged);
    }
}

// The window manager's name is also the test's name, which gtest allows only with letters, digits
// and underscores; a value with a hyphen would need changing first.
INSTANTIATE_TEST_SUITE_P(Debian, WindowManagerTest,
                         ::testing::Values("openbox", "xfwm4", "fluxbox"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace tavelo
