// SPDX-License-Identifier: GPL-3.0-or-later
#include "popup/PanelController.h"

#include <gtest/gtest.h>

#include "platform/fake/FakeClipboard.h"
#include "platform/fake/FakeDefaultsStore.h"
#include "platform/fake/FakeDesktop.h"
#include "platform/fake/FakeLog.h"
#include "platform/fake/FakeMainLoop.h"
#include "platform/fake/FakeScreens.h"
#include "support/FakePanelWindow.h"

namespace tavelo::popup {
namespace {

// Drives a PanelController over fakes, so that showing, hiding, moving and key presses are checked
// without a display or real waiting. The fixture makes a store from three saved entries, a model
// on that store, and a controller that takes over a fake window. Tests act from two sides, by
// calls on the controller and by events fired on the window, and read the results from what the
// fakes recorded. A move is stored only after a rest on the loop's clock, so a test must advance
// the loop before it looks for one. The limit here is the largest std::size_t, which no entry's
// size can exceed.
constexpr std::size_t kNoEntryLimit = std::size_t(-1);

using namespace std::chrono_literals;
using platform::Point;

class PanelControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The rule's own example: a visible frame from (0, 60), 800 × 500, a 290 × 378 panel.
        screens.all = {{{{0, 0}, {800, 600}}, {{0, 60}, {800, 500}}}};
        screens.mousePosition = {400, 300};
        // Set before the store is created, as the store takes its entries from here: a later test
        // picks "two" without copying anything.
        defaults.values["clipHistory"] = std::vector<std::string>{"one", "two", "three"};
        store = ClipboardStore::create(clipboard, defaults, loop, log, 50, kNoEntryLimit);
        model = std::make_shared<PopupModel>(store);
        auto owned = std::make_unique<test::FakePanelWindow>();
        // The controller takes ownership of the window; this pointer stays for firing events and
        // reading records, and is good only while the controller keeps the window.
        window = owned.get();
        controller =
            PanelController::create(std::move(owned), *model, {defaults, screens, focus, loop},
                                    [this](const std::string& text) { picked.push_back(text); });
    }
    std::optional<std::string> storedOrigin() { return defaults.string("panelOrigin"); }
    // Moves the fake clock on by the whole rest time, so a move waiting to be stored is written
    // now, without sleeping.
    void settle() { loop.advance(PanelController::kMoveSettleTime); }

    platform::FakeClipboard clipboard;
    platform::FakeDefaultsStore defaults;
    platform::FakeMainLoop loop;
    platform::FakeLog log;
    platform::FakeScreens screens;
    platform::FakeFocusReturn focus;
    std::shared_ptr<ClipboardStore> store;
    std::shared_ptr<PopupModel> model;
    test::FakePanelWindow* window = nullptr;
    // Declared after the model, store and fakes: members go in reverse order, so the fixture lets
    // go of the controller before what it was built on.
    std::shared_ptr<PanelController> controller;
    std::vector<std::string> picked;
};

TEST_F(PanelControllerTest, ShowingResetsTheSearchAndPlacesTheFrame) {
    model->setQuery("tw");
    model->setSelected(2);
    controller->togglePanel();
    EXPECT_EQ(model->query(), "");
    EXPECT_EQ(model->selected(), 0);
    ASSERT_EQ(window->shownAt.size(), 1u);
    // Centred across, (800 - 290) / 2 = 255. Upwards, the centre gives 60 + (500 - 378) / 2 = 121,
    // and the panel sits 80 above that, at 201.
    EXPECT_EQ(window->shownAt[0], (Point{255, 201}));
    EXPECT_TRUE(controller->keyMonitorInstalled());
    EXPECT_EQ(focus.remembered, 1);

    struct Case {
        const char* name;
        std::optional<std::string> saved;
        Point expected;
    };
    // The visible frame spans y from 60 up to, but not including, 560. So 560 is already outside,
    // and the (0, 0) read from "nowhere" lies below it; both fall back to the centred place.
    const Case cases[] = {
        {"a saved origin on the screen is used", "{10, 70}", {10, 70}},
        {"a saved origin on the top edge is not", "{10, 560}", {255, 201}},
        {"nor one on no screen", "{90000, 90000}", {255, 201}},
        {"text without numbers reads as (0, 0), below the visible frame", "nowhere", {255, 201}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Hidden first, so that the next show places the panel anew from the origin just saved.
        controller->hidePanel();
        defaults.setString("panelOrigin", *c.saved);
        controller->showPanel();
        EXPECT_EQ(window->shownAt.back(), c.expected);
        EXPECT_EQ(storedOrigin(), c.saved) << "an unusable origin is kept";
    }
}

TEST_F(PanelControllerTest, HidingRemovesTheMonitorAndReturnsTheFocusItHad) {
    controller->showPanel();
    controller->showPanel();
    EXPECT_EQ(window->monitorsInstalled, 1) << "a second show installs no second monitor";
    controller->togglePanel();
    EXPECT_FALSE(window->visible);
    EXPECT_FALSE(controller->keyMonitorInstalled());
    EXPECT_EQ(focus.givenBack, 1);
    controller->hidePanel();
    EXPECT_EQ(focus.givenBack, 1) << "a second hide does nothing more";

    controller->showPanel();
    // The user clicked elsewhere; the window may not know it has lost the focus yet.
    window->events.focusLost();
    EXPECT_FALSE(window->visible);
    // Still the 1 from the earlier hide: giving the focus back here would take it from the window
    // the user has just chosen.
    EXPECT_EQ(focus.givenBack, 1) << "the focus went elsewhere by itself";
}

TEST_F(PanelControllerTest, CloseFocusLossAndMinimisingHideAndStoreNothing) {
    // Pointers to the members of Events, so one body fires each of the three in turn on a freshly
    // shown panel.
    for (auto event : {&PanelWindow::Events::closeRequested, &PanelWindow::Events::focusLost,
                       &PanelWindow::Events::iconified}) {
        controller->showPanel();
        (window->events.*event)();
        EXPECT_FALSE(window->visible);
        EXPECT_FALSE(controller->keyMonitorInstalled());
    }
    settle();
    EXPECT_FALSE(storedOrigin());
}

TEST_F(PanelControllerTest, AMoveIsStoredOnceAtRestAndUsedNextTime) {
    controller->showPanel();
    // The window reports the controller's own placing as a move too; it matches the place asked
    // for, so nothing is to be stored.
    window->events.movedTo({255, 201});
    settle();
    EXPECT_FALSE(storedOrigin()) << "the place it was put at is no move";

    window->events.movedTo({100, 150});
    loop.advance(100ms);
    window->events.movedTo({120, 160});
    loop.advance(100ms);
    EXPECT_FALSE(storedOrigin()) << "still moving";
    // 150 ms after the last move, and 100 ms after it was still too early. The first move was 200
    // ms old by then and had not been stored, so each move starts the rest anew.
    loop.advance(50ms);
    EXPECT_EQ(storedOrigin(), "{120, 160}");
    const int writes = defaults.writes;
    settle();
    EXPECT_EQ(defaults.writes, writes) << "dragging twice stores only the last place";

    controller->hidePanel();
    window->events.movedTo({5, 70});
    settle();
    EXPECT_EQ(storedOrigin(), "{120, 160}") << "a hidden panel's moves are not the user's";
    controller->showPanel();
    EXPECT_EQ(window->shownAt.back(), (Point{120, 160}));
}

TEST_F(PanelControllerTest, AFrameThatTurnsOutLargerIsPlacedAgainUnlessTheUserMovedIt) {
    // A window manager that tells the frame's size only once it has framed the panel.
    window->frame = {290, 350};
    controller->showPanel();
    // A frame 28 shorter than the usual 378 sits 14 higher: 60 + (500 - 350) / 2 + 80 = 215.
    EXPECT_EQ(window->shownAt.back(), (Point{255, 215}));
    window->frame = {292, 378};
    window->events.frameResized();
    ASSERT_EQ(window->movedTo.size(), 1u);
    // Centred again for the new size: (800 - 292) / 2 = 254, and 201 for a height of 378. The
    // window's movedTo lists the moves the controller asked for, while events.movedTo reports a
    // move to it.
    EXPECT_EQ(window->movedTo.back(), (Point{254, 201}));
    window->events.movedTo({254, 201});
    settle();
    EXPECT_FALSE(storedOrigin()) << "its own placing is no move";

    window->events.movedTo({30, 90});
    window->frame = {294, 380};
    window->events.frameResized();
    EXPECT_EQ(window->movedTo.size(), 1u) << "the user's place stays";
}

TEST_F(PanelControllerTest, AWindowTheCompositorPlacesIsShownWithoutAnOrigin) {
    // The saved origin would be usable, so the missing one in the show comes from the window
    // alone.
    window->placeable = false;
    defaults.setString("panelOrigin", "{10, 70}");
    controller->showPanel();
    EXPECT_EQ(window->shownAt.back(), std::nullopt);
}

TEST_F(PanelControllerTest, KeysReachTheCommandsOnlyWhileShown) {
    const auto typed = [](std::string text) {
        return KeyPress{Key::Other, false, false, text, text};
    };
    EXPECT_FALSE(window->press(typed("t")));
    controller->showPanel();
    EXPECT_TRUE(window->press(typed("t")));
    EXPECT_EQ(model->query(), "t");
    EXPECT_TRUE(window->press({Key::Return, false, false, std::nullopt, std::nullopt}));
    // "t" leaves "two" and "three", and the selection is on the first of them.
    EXPECT_EQ(picked, std::vector<std::string>{"two"});
    EXPECT_TRUE(controller->isVisible()) << "hiding on a pick is the picker's work";
    EXPECT_TRUE(window->press({Key::Escape, false, false, std::nullopt, std::nullopt}));
    EXPECT_FALSE(window->visible);
    EXPECT_FALSE(window->press(typed("x")));
}

}  // namespace
}  // namespace tavelo::popup
