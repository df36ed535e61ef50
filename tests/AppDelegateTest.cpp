#include "app/AppDelegate.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <QTest>

#include "app/ScreenGeometry.h"
#include "platform/fake/FakeClipboard.h"
#include "platform/fake/FakeDefaultsStore.h"
#include "platform/fake/FakeDesktop.h"
#include "platform/fake/FakeLog.h"
#include "platform/fake/FakeMainLoop.h"
#include "platform/x11/X11WindowHints.h"
#include "support/Process.h"
#include "views/ClipRow.h"

namespace tavelo {
namespace {

using namespace std::chrono_literals;
using Items = std::vector<std::string>;

// Runs Qt's event loop until `condition` holds or two seconds pass.
// How far a re-shown panel may stand from its place while Qt learns the window manager's frame
// again (a title bar, here about 20 pixels); the placement rule itself is tested exactly apart.
constexpr double kTitleBarSlack = 25;

// Key presses as the window receives them, so they pass the application's key monitor.
void typeInto(QWindow* window, const char* text) {
    for (; *text != '\0'; ++text) {
        QTest::keyClick(window, *text);
    }
}

template <typename Condition>
bool settle(Condition condition) {
    return QTest::qWaitFor(condition, 2000);
}

class AppDelegateTest : public ::testing::Test {
protected:
    void launch(Items history = {}) {
        defaults.values["clipHistory"] = std::move(history);
        delegate = std::make_shared<AppDelegate>(
            Services{clipboard, defaults, loop, log, login, &hotKey, focus, keys, &windows},
            ProgramValues{
                50,
                {platform::kKeyCodeV, platform::kControlModifier | platform::kCommandModifier},
                ""});
        delegate->applicationDidFinishLaunching();
    }
    void TearDown() override {
        if (delegate && delegate->panel()->isVisible()) {
            delegate->hidePanel();
        }
        delegate.reset();
        QTest::qWait(50);
    }
    KeyPanel& panel() { return *delegate->panel(); }
    QWindow* window() { return panel().windowHandle(); }
    bool shown() {
        return settle([&] { return panel().isVisible() && window()->isExposed(); });
    }
    void showPanel() {
        // A window unmapped a moment ago may still be on its way out in the window manager.
        settle([&] { return !panel().isVisible() && !window()->isExposed(); });
        QTest::qWait(100);
        delegate->togglePanel();
        ASSERT_TRUE(shown());
    }
    Items menuTitles() {
        Items titles;
        for (const QAction* action : delegate->statusMenu()->actions()) {
            titles.push_back(action->isSeparator() ? "---" : action->text().toStdString());
        }
        return titles;
    }
    QPoint rowCentre(int row) {
        auto& list = delegate->historyView()->list();
        const int top = list.rowTop(row) - list.verticalScrollBar()->value();
        return {list.viewport()->width() / 2, top + views::ClipRow::height() / 2};
    }

    platform::FakeClipboard clipboard;
    platform::FakeDefaultsStore defaults;
    platform::FakeMainLoop loop;
    platform::FakeLog log;
    platform::FakeLoginItem login;
    platform::FakeHotKey hotKey;
    platform::FakeFocusReturn focus;
    platform::FakeKeySynthesizer keys;
    platform::X11WindowSystem windows{platform::X11Connection::open()};
    std::shared_ptr<AppDelegate> delegate;
};

TEST_F(AppDelegateTest, LaunchBuildsTheMenuAHiddenPanelAndRegistersTheHotKey) {
    login.enabled_ = true;
    launch();
    EXPECT_EQ(menuTitles(),
              (Items{"Tavelo dev", "---", "Mostrar historial (\u2303\u2318V)", "Limpiar historial",
                     "Abrir al iniciar sesi\u00f3n", "---", "Salir de Tavelo"}));
    const auto actions = delegate->statusMenu()->actions();
    EXPECT_FALSE(actions[0]->isEnabled());
    EXPECT_TRUE(actions[2]->isEnabled());
    EXPECT_TRUE(delegate->loginItem()->isCheckable());
    EXPECT_TRUE(delegate->loginItem()->isChecked());
    EXPECT_EQ(actions[6]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    EXPECT_FALSE(panel().isVisible());
    EXPECT_FALSE(delegate->keyMonitorInstalled());
    EXPECT_FALSE(defaults.values.contains("panelOrigin"));
    EXPECT_EQ(&delegate->model(), &delegate->model());
    ASSERT_TRUE(hotKey.registered);
    EXPECT_EQ(hotKey.registered->keyCode, 9u);
    EXPECT_EQ(hotKey.registered->modifiers, 0x1100u);
}

TEST_F(AppDelegateTest, TheVersionComesFromTheBuild) {
    delegate = std::make_shared<AppDelegate>(
        Services{clipboard, defaults, loop, log, login, nullptr, focus, keys, &windows},
        ProgramValues{50, {9, 0x1100}, "1.2.3"});
    delegate->applicationDidFinishLaunching();
    EXPECT_EQ(menuTitles().front(), "Tavelo 1.2.3");
}

TEST_F(AppDelegateTest, HotKeyPressesQueueOneToggleEach) {
    launch({"a"});
    hotKey.press();
    hotKey.press();
    EXPECT_FALSE(panel().isVisible()) << "the handler only queues";
    loop.runQueued();
    EXPECT_FALSE(panel().isVisible()) << "shown by the first task, hidden by the second";
    QTest::qWait(300);  // let the window manager finish with the map and unmap
    hotKey.press();
    loop.runQueued();
    EXPECT_TRUE(shown());
}

TEST_F(AppDelegateTest, ShowingResetsTheSearchPlacesThePanelAndInstallsTheMonitor) {
    launch({"one", "two", "three"});
    delegate->model().setQuery("tw");
    delegate->model().setSelected(2);
    showPanel();
    EXPECT_EQ(delegate->model().query(), "");
    EXPECT_EQ(delegate->model().selected(), 0);
    EXPECT_TRUE(delegate->keyMonitorInstalled());
    EXPECT_EQ(focus.remembered, 1);
    delegate->togglePanel();
    EXPECT_FALSE(panel().isVisible());
    EXPECT_FALSE(delegate->keyMonitorInstalled());
    EXPECT_EQ(focus.givenBack, 1);
    delegate->hidePanel();
    EXPECT_EQ(focus.givenBack, 1) << "a second hide does nothing more";

    // The frame lands where the rule says. Shown again, Qt may for a moment place the window
    // by its client area before it has learned the frame anew: up to a title bar higher.
    showPanel();
    const QRect frame = panel().frameGeometry();
    const auto expected = popup::panelOrigin(std::nullopt, geometry::screens(), geometry::mouse(),
                                             geometry::primaryScreenIndex(),
                                             {double(frame.width()), double(frame.height())});
    ASSERT_TRUE(expected);
    const auto actual = geometry::bottomLeftOf(frame);
    EXPECT_NEAR(actual.x, expected->x, 2);
    EXPECT_NEAR(actual.y, expected->y, kTitleBarSlack);
    loop.advance(AppDelegate::kMoveSettleTime);
    EXPECT_FALSE(defaults.values.contains("panelOrigin")) << "placing is not moving";
}

TEST_F(AppDelegateTest, AMoveWhileShownIsStoredAndUsedNextTime) {
    launch({"one"});
    showPanel();
    ASSERT_TRUE(settle([&] { return panel().isActiveWindow(); }));
    panel().move(100, 150);
    ASSERT_TRUE(settle([&] { return panel().frameGeometry().topLeft() == QPoint(100, 150); }));
    settle([] { return false; });
    EXPECT_FALSE(defaults.string("panelOrigin")) << "stored once the panel is at rest";
    loop.advance(AppDelegate::kMoveSettleTime);
    ASSERT_TRUE(defaults.string("panelOrigin"));
    const auto stored = *defaults.string("panelOrigin");
    const auto moved = geometry::bottomLeftOf(panel().frameGeometry());
    EXPECT_NEAR(popup::parsePoint(stored).x, moved.x, 2);  // a border's width either way
    EXPECT_NEAR(popup::parsePoint(stored).y, moved.y, 2);

    delegate->hidePanel();
    showPanel();
    const auto again = geometry::bottomLeftOf(panel().frameGeometry());
    EXPECT_NEAR(again.x, popup::parsePoint(stored).x, 2);
    EXPECT_NEAR(again.y, popup::parsePoint(stored).y, kTitleBarSlack);

    // An origin on no screen is ignored, and kept.
    delegate->hidePanel();
    defaults.setString("panelOrigin", "{90000, 90000}");
    showPanel();
    EXPECT_NE(panel().frameGeometry().topLeft().x(), 90000);
}

TEST_F(AppDelegateTest, LosingTheFocusOrClosingHides) {
    launch({"one"});
    showPanel();
    QWidget other;
    other.resize(100, 100);
    other.show();
    other.activateWindow();
    EXPECT_TRUE(settle([&] { return !panel().isVisible(); }));
    EXPECT_FALSE(delegate->keyMonitorInstalled());
    EXPECT_EQ(focus.givenBack, 0) << "the focus went elsewhere by itself";

    showPanel();
    panel().close();
    EXPECT_FALSE(panel().isVisible());
    EXPECT_FALSE(delegate->keyMonitorInstalled());
    showPanel();
}

TEST_F(AppDelegateTest, KeysReachTheCommandsOnlyWhileShown) {
    launch({"apple", "banana", "cherry"});
    showPanel();
    typeInto(window(), "an");
    EXPECT_EQ(delegate->model().query(), "an");
    ASSERT_EQ(delegate->model().filtered().size(), 1u);
    QTest::keyClick(window(), Qt::Key_Backspace);
    QTest::keyClick(window(), Qt::Key_Backspace);
    QTest::keyClick(window(), Qt::Key_Down);
    EXPECT_EQ(delegate->model().selected(), 1);
    QTest::keyClick(window(), Qt::Key_Escape);
    EXPECT_FALSE(panel().isVisible());
    typeInto(window(), "zz");
    EXPECT_EQ(delegate->model().query(), "");
}

TEST_F(AppDelegateTest, AClickPicksTheFullTextAndPastesAfterTheDelay) {
    launch({"first", "  multi\nline  "});
    showPanel();
    delegate->historyView()->rebuild();
    QTest::mouseClick(delegate->historyView()->list().viewport(), Qt::LeftButton, {}, rowCentre(1));
    EXPECT_FALSE(panel().isVisible());
    EXPECT_EQ(clipboard.plainText(), "  multi\nline  ");
    EXPECT_EQ(delegate->store().items(), (Items{"  multi\nline  ", "first"}));
    EXPECT_EQ(keys.pastes, 0);
    loop.advance(119ms);
    EXPECT_EQ(keys.pastes, 0);
    loop.advance(1ms);
    EXPECT_EQ(keys.pastes, 1);

    keys.trusted_ = false;
    showPanel();
    delegate->handleKey({popup::Key::Return, false, false, std::nullopt, std::nullopt});
    loop.advance(200ms);
    EXPECT_EQ(keys.pastes, 1) << "no paste without the right to post keys";
    EXPECT_EQ(clipboard.plainText(), "  multi\nline  ");
}

TEST_F(AppDelegateTest, TheListScrollsToTheSelectionByTheLeastDistance) {
    Items fifty;
    for (int i = 0; i < 50; ++i) {
        fifty.push_back("entry " + std::to_string(i));
    }
    launch(fifty);
    showPanel();
    auto& list = delegate->historyView()->list();
    auto* bar = list.verticalScrollBar();
    const int viewport = list.viewport()->height();
    const auto rowBottom = [&](int row) { return list.rowTop(row) + views::ClipRow::height(); };

    delegate->model().setSelected(20);
    delegate->historyView()->rebuild();
    EXPECT_EQ(bar->value(), rowBottom(20) - viewport) << "a row below ends at the bottom edge";
    const int scrolled = bar->value();
    delegate->model().setSelected(19);
    delegate->historyView()->rebuild();
    EXPECT_EQ(bar->value(), scrolled) << "a visible row scrolls nothing";
    delegate->model().setSelected(2);
    delegate->historyView()->rebuild();
    EXPECT_EQ(bar->value(), list.rowTop(2)) << "a row above starts at the top edge";
    delegate->model().setSelected(99);
    delegate->historyView()->rebuild();
    EXPECT_EQ(bar->value(), list.rowTop(2)) << "no row, no scrolling";

    delegate->model().setQuery("nothing matches");
    delegate->historyView()->rebuild();
    EXPECT_TRUE(delegate->historyView()->showsEmptyText());
}

TEST_F(AppDelegateTest, ClearHistoryAndTheLoginEntry) {
    launch({"a", "b"});
    delegate->statusMenu()->actions()[3]->trigger();
    EXPECT_TRUE(delegate->store().items().empty());
    EXPECT_EQ(std::get<Items>(defaults.values.at("clipHistory")), Items{});

    delegate->loginItem()->trigger();
    EXPECT_TRUE(login.enabled_);
    EXPECT_TRUE(delegate->loginItem()->isChecked());
    login.failure = "disk 100% full";
    delegate->loginItem()->trigger();
    EXPECT_EQ(std::count(log.lines.begin(), log.lines.end(), "Login item error: disk 100% full"),
              1);
    EXPECT_TRUE(delegate->loginItem()->isChecked()) << "the mark follows the status read after";
}

}  // namespace
}  // namespace tavelo
