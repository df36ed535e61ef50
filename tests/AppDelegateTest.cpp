// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AppDelegate.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <QTest>

#include "platform/fake/FakeServices.h"
#include "platform/qt/QtScreens.h"
#include "platform/x11/X11WindowSystem.h"
#include "popup/PanelPlacement.h"
#include "support/Process.h"
#include "support/X11Probe.h"
#include "views/ClipRow.h"

namespace tavelo {
namespace {

using namespace std::chrono_literals;
using Items = std::vector<std::string>;

// Key presses as the window receives them, so they pass the application's key monitor.
void typeInto(QWindow* window, const char* text) {
    // Sends one press and release per byte up to the terminating null, so the text has to be
    // ASCII: a letter of two bytes in UTF-8 would arrive as two keys.
    for (; *text != '\0'; ++text) {
        QTest::keyClick(window, *text);
    }
}

// Runs Qt's event loop until `condition` holds or two seconds pass.
template <typename Condition>
bool settle(Condition condition) {
    // The condition is checked first and then again between rounds of event handling, so it may
    // run many times, and has to bear that.
    return QTest::qWaitFor(condition, 2000);
}

// Runs the real AppDelegate and its panel on a real X server and window manager, while the
// clipboard, the defaults, the hot key, the log and the main loop's clock are fakes that a test
// sets and reads. A test calls launch() first, since the other helpers go through the delegate it
// makes, then showPanel(), and waits with settle() for whatever the X server or the window manager
// answers in its own time.
class AppDelegateTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The services get plain pointers; the fixture goes on owning the window system and the
        // screens.
        services.realWindows = windows.get();
        services.realScreens = &screens;
    }
    void launch(Items history = {}, std::string version = "") {
        // Stored before the delegate is made, so that it starts as after an earlier run that left
        // this history.
        services.fakeDefaults.values["clipHistory"] = std::move(history);
        delegate = std::make_shared<AppDelegate>(
            services, ProgramValues{50,
                                    1 << 20,
                                    {platform::KeyName::V,
                                     platform::kSecondaryModifier | platform::kPrimaryModifier},
                                    std::move(version)});
        delegate->applicationDidFinishLaunching();
    }
    void TearDown() override {
        // The delegate is null here when the test never launched one or when freshRows() was the
        // last to use it.
        if (delegate && delegate->panel().isVisible()) {
            delegate->hidePanel();
        }
        delegate.reset();
        // Objects given to deleteLater() wait for an event loop, and none runs between tests;
        // sending their deletion events here ends them while the fixture's services still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    KeyPanel& panel() { return delegate->panelWindow().panel(); }
    QWindow* window() { return panel().windowHandle(); }
    bool shown() {
        // isVisible() is Qt's own state, true as soon as show() is called; isExposed() waits for
        // the window system to have the window on the screen.
        return settle([&] { return panel().isVisible() && window()->isExposed(); });
    }
    // The window manager is done with the panel's last hiding.
    bool withdrawn() {
        return settle([&] { return probe.withdrawn(panel().winId()); });
    }
    void showPanel() {
        // Waits until the last hiding is complete, so that the new showing does not overlap the
        // window manager's work on the old one. A failed ASSERT leaves this helper alone: the test
        // that called it goes on.
        ASSERT_TRUE(withdrawn());
        // This is a toggle, so the panel has to be hidden when showPanel() is called; a shown one
        // would be hidden instead.
        delegate->togglePanel();
        ASSERT_TRUE(shown()) << "viewable " << probe.viewable(panel().winId()) << " withdrawn "
                             << probe.withdrawn(panel().winId()) << " exposed "
                             << window()->isExposed() << " visible " << panel().isVisible();
    }
    // Runs xdotool while this process goes on handling its events.
    void xdotool(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "xdotool");
        test::Process process(arguments);
        // The panel lives in this process, so a blocking wait would keep it from answering the
        // very input that xdotool sends.
        ASSERT_TRUE(settle([&] { return !process.running(); }));
    }
    // Where the X server has the panel's client window, and the window manager's frame around
    // it, asked directly.
    QPoint clientTopLeft() {
        // Asks over a connection of its own, past whatever position Qt remembers: the client's
        // corner (0, 0) is translated into the root window's coordinates. Without a reply the
        // result is (-1, -1).
        auto x = platform::X11Connection::open();
        platform::XcbReply<xcb_translate_coordinates_reply_t> reply(xcb_translate_coordinates_reply(
            x->get(), xcb_translate_coordinates(x->get(), panel().winId(), x->root(), 0, 0),
            nullptr));
        return reply ? QPoint(reply->dst_x, reply->dst_y) : QPoint(-1, -1);
    }
    QMargins extents() {
        const auto out =
            test::run({"xprop", "-id", std::to_string(panel().winId()), "_NET_FRAME_EXTENTS"})
                .output;
        // While the window has no such property nothing is parsed and the margins stay 0, which
        // framePlaced() takes as not framed yet.
        int left = 0, right = 0, top = 0, bottom = 0;
        std::sscanf(out.c_str(), "_NET_FRAME_EXTENTS(CARDINAL) = %d, %d, %d, %d", &left, &right,
                    &top, &bottom);
        // The property lists left, right, top, bottom, but QMargins takes left, top, right,
        // bottom: "1, 2, 20, 5" becomes {1, 20, 2, 5}.
        return {left, top, right, bottom};
    }
    // The frame's bottom-left corner in y-up points (one point is one pixel here).
    popup::Point frameOrigin() {
        const QMargins frame = extents();
        // The client's rectangle grown by the margins is the frame's outer edge, which is what the
        // placement rule speaks of.
        const QRect outer = QRect(clientTopLeft(), panel().size()).marginsAdded(frame);
        return platform::QtScreens::bottomLeftOf(outer);
    }
    // Framed by the window manager, holding the focus, and where the rule puts a frame of the
    // size it has (the window manager may tell that size only once it has framed the panel).
    bool framePlaced() {
        // A top margin of 0 means that the title bar is not there yet; a position compared at that
        // moment would be the bare client's.
        if (!panel().isVisible() || extents().top() == 0 || !probe.focused(panel().winId())) {
            return false;
        }
        const auto expected = expectedOrigin();
        // The rule can give half points while windows stand on whole pixels: for an expected 100.5
        // both 100 and 101 pass.
        return std::abs(frameOrigin().x - expected.x) <= 0.5 &&
               std::abs(frameOrigin().y - expected.y) <= 0.5;
    }
    popup::Point expectedOrigin() {
        // Works the place out from the stored origin, the pointer and the frame's size as they are
        // at this call, so a test that polls follows a size told late. Moving the pointer between
        // showing and checking can change the answer.
        const auto size = delegate->panelWindow().frameSize();
        return *popup::panelOrigin(defaults.string("panelOrigin"), screens.screens(),
                                   screens.mouse(), screens.mainScreen(), size);
    }
    QImage freshRows(Items history);
    Items menuTitles() {
        Items titles;
        for (const QAction* action : delegate->statusMenu()->actions()) {
            titles.push_back(action->isSeparator() ? "---" : action->text().toStdString());
        }
        return titles;
    }
    QPoint rowCentre(int row) {
        auto& list = delegate->panelWindow().historyView().list();
        // rowTop() counts from the top of the whole list, so the scrolled distance comes off: a
        // row at 300 in a list scrolled by 120 begins at 180 in the viewport.
        const int top = list.rowTop(row) - list.verticalScrollBar()->value();
        return {list.viewport()->width() / 2, top + views::ClipRow::height() / 2};
    }

    // Members are destroyed in reverse order: the delegate first, then the services it uses, and
    // last the screens and the window system that the services point to. Keep this order when
    // adding one.
    std::unique_ptr<platform::X11WindowSystem> windows = platform::X11WindowSystem::create();
    platform::QtScreens screens;
    test::X11Probe probe{qgetenv("DISPLAY").toStdString()};
    platform::FakeServices services;
    // This and the references below are short names for parts of the services, and so have to be
    // declared after them.
    platform::FakeDefaultsStore& defaults = services.fakeDefaults;
    platform::FakeMainLoop& loop = services.loop;
    platform::FakeHotKey& hotKey = services.fakeHotKey;
    platform::FakeFocusReturn& focus = services.focus;
    platform::FakeKeySynthesizer& keys = services.keys;
    platform::FakeLoginItem& login = services.login;
    std::shared_ptr<AppDelegate> delegate;
};

TEST_F(AppDelegateTest, LaunchBuildsTheMenuAHiddenPanelAndRegistersTheHotKey) {
    // Set before the launch, because the check mark tested below shows the status found at the
    // start.
    login.enabled_ = true;
    launch();
    // launch() passes an empty version here, which the title shows as "dev".
    EXPECT_EQ(menuTitles(),
              (Items{"Tavelo dev", "---", "Mostrar historial (Super+Ctrl+V)", "Limpiar historial",
                     "Abrir al iniciar sesi\u00f3n", "---", "Salir de Tavelo"}));
    const auto actions = delegate->statusMenu()->actions();
    EXPECT_FALSE(actions[0]->isEnabled());
    EXPECT_TRUE(actions[2]->isEnabled());
    EXPECT_TRUE(delegate->loginItem()->isCheckable());
    EXPECT_TRUE(delegate->loginItem()->isChecked());
    EXPECT_EQ(actions[6]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    EXPECT_FALSE(panel().isVisible());
    EXPECT_FALSE(delegate->panel().keyMonitorInstalled());
    // Neither building the panel nor placing it may count as a move by the user.
    EXPECT_FALSE(defaults.values.contains("panelOrigin"));
    EXPECT_EQ(&delegate->model(), &delegate->model());
    ASSERT_TRUE(hotKey.registered);
    EXPECT_EQ(hotKey.registered->key, platform::KeyName::V);
    // The two modifiers that launch() joins with | must come through unchanged; the number also
    // pins the values of the constants themselves.
    EXPECT_EQ(hotKey.registered->modifiers, 0x1100u);
}

TEST_F(AppDelegateTest, TheVersionComesFromTheBuild) {
    launch({}, "1.2.3");
    EXPECT_EQ(menuTitles().front(), "Tavelo 1.2.3");
}

TEST_F(AppDelegateTest, HotKeyPressesQueueOneToggleEach) {
    launch({"a"});
    hotKey.press();
    hotKey.press();
    EXPECT_FALSE(panel().isVisible()) << "the handler only queues";
    // Runs both queued toggles in one go, with no X events handled between them, so the panel is
    // shown and hidden again before the window manager can answer.
    loop.runQueued();
    EXPECT_FALSE(panel().isVisible()) << "shown by the first task, hidden by the second";
    // The third press needs the window manager to be done with that short showing, as in
    // showPanel().
    ASSERT_TRUE(withdrawn());
    hotKey.press();
    loop.runQueued();
    EXPECT_TRUE(shown()) << "viewable " << probe.viewable(panel().winId()) << " withdrawn "
                         << probe.withdrawn(panel().winId()) << " exposed "
                         << window()->isExposed();
}

TEST_F(AppDelegateTest, EveryShowPutsTheFrameWhereTheRuleSays) {
    launch({"one", "two", "three"});
    // Repeated because the first show may have to do without a frame size that later ones already
    // know; each has to end at the same rule.
    for (int show = 0; show < 3; ++show) {
        SCOPED_TRACE(show);
        showPanel();
        // The frame lands on the pixel nearest to the rule's exact place.
        EXPECT_TRUE(settle([&] { return framePlaced(); }))
            << frameOrigin().x << "," << frameOrigin().y << " instead of " << expectedOrigin().x
            << "," << expectedOrigin().y;
        delegate->hidePanel();
    }
    // Lets the settle time pass on the fake clock first: a store that was merely waiting for it
    // would have happened by the check below.
    loop.advance(popup::PanelController::kMoveSettleTime);
    EXPECT_FALSE(defaults.values.contains("panelOrigin")) << "placing is not moving";
}

TEST_F(AppDelegateTest, AMoveIsStoredAndTheNextShowComesBackThere) {
    launch({"one"});
    showPanel();
    ASSERT_TRUE(settle([&] { return framePlaced(); }));
    // Dragged by its background: a press there hands the drag to the window manager.
    const QPoint start = clientTopLeft() + QPoint(150, 20);
    // The button stays down when this xdotool ends; the release comes from a separate call after
    // the moves.
    xdotool({"mousemove", std::to_string(start.x()), std::to_string(start.y()), "mousedown", "1"});
    // The moves must not start before the window manager holds the pointer, or the first of them
    // would be lost to the drag.
    ASSERT_TRUE(settle([&] { return probe.pointerGrabbed(); })) << "the window manager drags";
    // Five steps of (-20, 15) add up to the (-100, 75) expected below; separate steps make it a
    // drag and not one jump.
    for (int step = 0; step < 5; ++step) {
        xdotool({"mousemove_relative", "--", "-20", "15"});
    }
    xdotool({"mouseup", "1"});
    ASSERT_TRUE(settle([&] { return !probe.pointerGrabbed(); }));
    ASSERT_TRUE(
        settle([&] { return clientTopLeft() == start - QPoint(150, 20) + QPoint(-100, 75); }));
    const auto moved = frameOrigin();
    // The move reaches the panel as X events while the store waits on the fake clock, so both have
    // to go on together: each round handles events and then advances the clock by a whole settle
    // time.
    ASSERT_TRUE(settle([&] {
        loop.advance(popup::PanelController::kMoveSettleTime);
        return defaults.string("panelOrigin").has_value();
    }));
    // The origin is stored as text, and parsing it has to give back exactly the frame's corner,
    // not the client's.
    EXPECT_EQ(popup::parsePoint(*defaults.string("panelOrigin")), moved);

    delegate->hidePanel();
    showPanel();
    ASSERT_TRUE(settle([&] { return framePlaced(); }));
    // framePlaced() allows half a point, so this comparison makes sure that storing and placing
    // again do not shift the panel at all.
    EXPECT_EQ(frameOrigin(), moved);
}

TEST_F(AppDelegateTest, LosingTheFocusOrClosingHides) {
    launch({"one"});
    showPanel();
    QWidget other;
    other.resize(100, 100);
    other.show();
    // Takes the focus away through the window manager, as another program's window would.
    other.activateWindow();
    EXPECT_TRUE(settle([&] { return !panel().isVisible(); }));
    EXPECT_FALSE(delegate->panel().keyMonitorInstalled());
    EXPECT_EQ(focus.givenBack, 0) << "the focus went elsewhere by itself";

    showPanel();
    panel().close();
    EXPECT_FALSE(panel().isVisible());
    EXPECT_FALSE(delegate->panel().keyMonitorInstalled());
    // A closed panel has to be usable again: showPanel() itself fails if it does not come back.
    showPanel();
}

TEST_F(AppDelegateTest, KeysReachTheCommandsOnlyWhileShown) {
    launch({"apple", "banana", "cherry"});
    showPanel();
    typeInto(window(), "an");
    // Of the three entries "banana" alone contains "an".
    EXPECT_EQ(delegate->model().query(), "an");
    ASSERT_EQ(delegate->model().filtered().size(), 1u);
    // Two Backspaces empty the query again, so that all three rows are back and Down has a second
    // row to go to, index 1.
    QTest::keyClick(window(), Qt::Key_Backspace);
    QTest::keyClick(window(), Qt::Key_Backspace);
    QTest::keyClick(window(), Qt::Key_Down);
    EXPECT_EQ(delegate->model().selected(), 1);
    QTest::keyClick(window(), Qt::Key_Escape);
    EXPECT_FALSE(panel().isVisible());
    // Sent to the window although it is hidden: the key monitor is gone by then, so the query has
    // to stay empty.
    typeInto(window(), "zz");
    EXPECT_EQ(delegate->model().query(), "");
}

TEST_F(AppDelegateTest, AClickPicksTheFullTextAndPastesAfterTheDelay) {
    launch({"first", "  multi\nline  "});
    showPanel();
    // Brings the rows up to date at once instead of waiting for the scheduled rebuild, so that
    // rowCentre() points at a row that is there.
    delegate->panelWindow().historyView().rebuild();
    QTest::mouseClick(delegate->panelWindow().historyView().list().viewport(), Qt::LeftButton, {},
                      rowCentre(1));
    EXPECT_FALSE(panel().isVisible());
    EXPECT_EQ(services.fakeClipboard.plainText(), "  multi\nline  ");
    // The picked entry moves to the front, with its spaces and line break kept.
    EXPECT_EQ(delegate->store().items(), (Items{"  multi\nline  ", "first"}));
    EXPECT_EQ(keys.pastes, 0);
    // The paste is due 120 ms after the pick: at 119 nothing has happened, and one more
    // millisecond brings it. The clock is the fake loop's, so the limit is exact.
    loop.advance(119ms);
    EXPECT_EQ(keys.pastes, 0);
    loop.advance(1ms);
    EXPECT_EQ(keys.pastes, 1);

    keys.trusted_ = false;
    showPanel();
    // Return picks the selected first row, which is the entry clicked above, so the clipboard is
    // expected to hold the same text while the count of pastes stays at 1.
    delegate->panel().handleKey({popup::Key::Return, false, false, std::nullopt, std::nullopt});
    loop.advance(200ms);
    EXPECT_EQ(keys.pastes, 1) << "no paste without the right to post keys";
    EXPECT_EQ(services.fakeClipboard.plainText(), "  multi\nline  ");
}

TEST_F(AppDelegateTest, TheListScrollsToTheSelectionByTheLeastDistance) {
    Items fifty;
    for (int i = 0; i < 50; ++i) {
        fifty.push_back("entry " + std::to_string(i));
    }
    launch(fifty);
    showPanel();
    auto& list = delegate->panelWindow().historyView().list();
    auto* bar = list.verticalScrollBar();
    const int viewport = list.viewport()->height();
    const auto rowBottom = [&](int row) { return list.rowTop(row) + views::ClipRow::height(); };

    // Row 20 is below the visible part, so the list scrolls just far enough for the row's bottom
    // edge to meet the viewport's.
    delegate->model().setSelected(20);
    delegate->panelWindow().historyView().rebuild();
    EXPECT_EQ(bar->value(), rowBottom(20) - viewport) << "a row below ends at the bottom edge";
    const int scrolled = bar->value();
    // Row 19 is right above the one just brought to the bottom edge and already in full view.
    delegate->model().setSelected(19);
    delegate->panelWindow().historyView().rebuild();
    EXPECT_EQ(bar->value(), scrolled) << "a visible row scrolls nothing";
    delegate->model().setSelected(2);
    delegate->panelWindow().historyView().rebuild();
    EXPECT_EQ(bar->value(), list.rowTop(2)) << "a row above starts at the top edge";
    // The fifty rows end at index 49; a selection past them must leave the list where it was.
    delegate->model().setSelected(99);
    delegate->panelWindow().historyView().rebuild();
    EXPECT_EQ(bar->value(), list.rowTop(2)) << "no row, no scrolling";

    delegate->model().setQuery("nothing matches");
    delegate->panelWindow().historyView().rebuild();
    EXPECT_TRUE(delegate->panelWindow().historyView().showsEmptyText());
}

// What the list paints of a panel just launched with `history` and shown.
QImage AppDelegateTest::freshRows(Items history) {
    launch(std::move(history));
    showPanel();
    auto& view = delegate->panelWindow().historyView();
    view.rebuild();
    // Grabs the viewport alone, so the header with its query and count cannot make two pictures
    // differ.
    const QImage rows = view.list().viewport()->grab().toImage();
    delegate->hidePanel();
    // Ends this delegate completely, so that the caller can launch another one in the same test.
    delegate.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return rows;
}

TEST_F(AppDelegateTest, EachRowPaintsItsOwnTextAsTheQueryAndTheHistoryChange) {
    // The pictures to compare with come from panels that never held anything else: "o" leaves
    // "dos" and "uno" of the three entries below, and removing "uno" and adding "doce" leaves
    // "doce", "tres", "dos".
    const QImage matching = freshRows({"dos", "uno"});
    const QImage changed = freshRows({"doce", "tres", "dos"});
    launch({"tres", "dos", "uno"});
    showPanel();
    auto& view = delegate->panelWindow().historyView();
    const auto painted = [&] {
        view.rebuild();
        return view.list().viewport()->grab().toImage();
    };
    const QImage all = painted();
    delegate->model().setQuery("o");
    EXPECT_EQ(painted(), matching) << "the rows that match, in their own places";
    // Going back to the full list has to give the first picture again, with no row keeping a text
    // from the filtered one.
    delegate->model().setQuery("");
    EXPECT_EQ(painted(), all);
    // The list keeps laid-out previews by the address of their text, and a new entry may get the
    // address of a removed one. Removing and then adding checks that the old preview is not
    // painted for the new text.
    delegate->store().remove("uno");
    delegate->store().add("doce");
    EXPECT_EQ(painted(), changed);
}

TEST_F(AppDelegateTest, ThePanelOpensTheTrayMenusEntriesByTheDesktopsGesturesAndKeepsItsQuery) {
    launch({"apple", "banana"}, "1.2.3");
    const auto panelMenuTitles = [&] {
        Items titles;
        for (const QAction* action : delegate->panelMenu()->actions()) {
            titles.push_back(action->isSeparator() ? "---" : action->text().toStdString());
        }
        return titles;
    };
    EXPECT_EQ(panelMenuTitles(), menuTitles());
    const auto menuOpen = [&] {
        return settle([&] {
            return QApplication::activePopupWidget() == delegate->panelMenu() &&
                   delegate->panelMenu()->isVisible();
        });
    };
    // Shift+F10 goes to the window directly: xdotool on newer X keymaps adds Alt to find F10.
    enum class Gesture { MenuKey, ShiftF10, RightClick };
    const std::pair<const char*, Gesture> gestures[] = {
        {"the Menu key", Gesture::MenuKey},
        {"Shift+F10", Gesture::ShiftF10},
        {"a right click", Gesture::RightClick},
    };
    for (const auto& [name, gesture] : gestures) {
        SCOPED_TRACE(name);
        showPanel();
        // Each round expects the query to be exactly "an", so the "ana" of the round before has to
        // be gone when the panel is shown again.
        typeInto(window(), "an");
        const QPoint inside = panel().mapToGlobal(panel().rect().center());
        // The right click lands wherever the pointer is, so it is brought over the panel first;
        // the other gestures do not depend on it.
        xdotool({"mousemove", std::to_string(inside.x()), std::to_string(inside.y())});
        switch (gesture) {
            case Gesture::MenuKey:
                xdotool({"key", "Menu"});
                break;
            case Gesture::ShiftF10:
                QTest::keyClick(window(), Qt::Key_F10, Qt::ShiftModifier);
                break;
            case Gesture::RightClick:
                xdotool({"click", "3"});
                break;
        }
        ASSERT_TRUE(menuOpen());
        EXPECT_TRUE(panel().isVisible()) << "the panel stays while its menu is open";
        EXPECT_EQ(delegate->model().query(), "an") << "the gesture typed nothing";
        // Sent through the X server, so that it takes the way of a real key while a popup is open
        // and not straight to a window chosen by the test.
        xdotool({"key", "Escape"});
        ASSERT_TRUE(settle([&] { return QApplication::activePopupWidget() == nullptr; }));
        EXPECT_TRUE(panel().isVisible()) << "Escape closes the menu only";
        // Typed after the menu has closed, to show that the keyboard is back with the panel: "an"
        // grows to "ana", which still matches "banana".
        xdotool({"key", "a"});
        EXPECT_TRUE(settle([&] { return delegate->model().query() == "ana"; }))
            << "the keys are the panel's again: " << delegate->model().query();
        delegate->hidePanel();
    }
}

TEST_F(AppDelegateTest, EachEntryOfThePanelsMenuActsWithThePanelHidden) {
    launch({"apple", "banana"});
    // Chosen with the keyboard, as a user of the Menu key would: the menu opens at its first
    // entry that can be chosen, the n-th is n - 1 down.
    const auto choose = [&](int nth) {
        showPanel();
        xdotool({"key", "Menu"});
        ASSERT_TRUE(settle([&] {
            // The title and the separator take indexes 0 and 1, so the first entry that can be
            // chosen is 2. Waiting for it to be active keeps the Down keys from arriving too
            // early.
            return delegate->panelMenu()->isVisible() &&
                   delegate->panelMenu()->activeAction() == delegate->panelMenu()->actions()[2];
        })) << "the menu opens at its first entry";
        // The n-th choice takes n - 1 presses: choose(3) goes down twice, from index 2 to 4, the
        // login entry.
        for (int i = 1; i < nth; ++i) {
            xdotool({"key", "Down"});
        }
        xdotool({"key", "Return"});
        ASSERT_TRUE(settle([&] { return !delegate->panelMenu()->isVisible(); }));
    };
    choose(1);  // "Mostrar historial": hides the panel it was chosen in
    // The fake loop runs nothing by itself, so what the choice queued has to be run here before
    // the panel can be expected to hide.
    loop.runQueued();
    EXPECT_TRUE(settle([&] { return !panel().isVisible(); }));

    choose(3);  // the login entry
    EXPECT_FALSE(panel().isVisible());
    EXPECT_TRUE(login.enabled_);
    EXPECT_TRUE(delegate->loginItem()->isChecked());
    EXPECT_TRUE(delegate->statusMenu()->actions()[4]->isChecked()) << "one mark for both menus";

    choose(2);  // "Limpiar historial"
    EXPECT_FALSE(panel().isVisible());
    EXPECT_TRUE(delegate->store().items().empty());
    // One for each of the three choices above; a test of a further entry placed before this line
    // changes the count.
    EXPECT_EQ(focus.givenBack, 3) << "the focus went back where it was each time";

    // The last entry quits, as the tray's does; Ctrl+Q in the open menu too.
    QAction* quit = delegate->panelMenu()->actions().back();
    // Both menus hold the very same action, so one check covers both; it is compared and not
    // triggered, since it ends the program.
    EXPECT_EQ(quit, delegate->statusMenu()->actions().back());
    EXPECT_EQ(quit->text(), "Salir de Tavelo");
}

TEST_F(AppDelegateTest, ClearHistoryAndTheLoginEntry) {
    launch({"a", "b"});
    // Index 3 is "Limpiar historial", after the title, the separator and the entry that shows the
    // history.
    delegate->statusMenu()->actions()[3]->trigger();
    EXPECT_TRUE(delegate->store().items().empty());
    // The cleared history is stored as an empty list and not removed; a missing key would make
    // at() throw.
    EXPECT_EQ(std::get<Items>(defaults.values.at("clipHistory")), Items{});

    delegate->loginItem()->trigger();
    EXPECT_TRUE(login.enabled_);
    EXPECT_TRUE(delegate->loginItem()->isChecked());
    // The percent sign checks that the message reaches the log as it is, without being read as a
    // format.
    login.failure = "disk 100% full";
    delegate->loginItem()->trigger();
    EXPECT_EQ(std::count(services.fakeLog.lines.begin(), services.fakeLog.lines.end(),
                         "Login item error: disk 100% full"),
              1);
    // Triggering a checkable action flips its mark first, so after the failed change it has to be
    // set again from the real status, which is still on.
    EXPECT_TRUE(delegate->loginItem()->isChecked()) << "the mark follows the status read after";
}

// GNOME's top bar, through Tavelo's extension: the desktop draws the menu, Tavelo tells it the
// entries, and its choices reach the same actions; no tray item is made.
TEST_F(AppDelegateTest, WhereTheDesktopDrawsTheMenuInItsBarItGetsTheEntriesAndTheirChoices) {
    auto& bar = services.fakeStatusMenu;
    // Set before the launch, where the delegate chooses between the desktop's bar and a tray item
    // of its own.
    bar.isShown = true;
    launch({"a", "b"});
    EXPECT_EQ(delegate->statusItem(), nullptr);
    const auto labels = [&] {
        Items labels;
        // The bar gets a separator as an entry with an empty label.
        for (const auto& entry : bar.entries) {
            labels.push_back(entry.label.empty() ? "---" : entry.label);
        }
        return labels;
    };
    EXPECT_EQ(labels(),
              (Items{"Tavelo dev", "---", "Mostrar historial (Super+Ctrl+V)", "Limpiar historial",
                     "Abrir al iniciar sesi\u00f3n", "---", "Salir de Tavelo"}));
    EXPECT_FALSE(bar.entries[0].enabled);
    EXPECT_TRUE(bar.entries[4].checkable);
    EXPECT_FALSE(bar.entries[4].checked);

    // The bar reports a choice by its index in the entries it was given; 4 is the login entry.
    bar.activated(4);
    EXPECT_TRUE(login.enabled_);
    EXPECT_TRUE(bar.entries[4].checked) << "the bar shows the new mark";
    bar.activated(0);  // the title does nothing
    // There are seven entries, 0 to 6: an index past them has to be ignored, and the choice after
    // it still has to work.
    bar.activated(99);
    bar.activated(3);
    EXPECT_TRUE(delegate->store().items().empty());
}

}  // namespace
}  // namespace tavelo
