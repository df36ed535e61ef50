#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <thread>

#include "support/TaveloProcess.h"
#include "support/XServer.h"

namespace tavelo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::eventually;
using test::Process;
using test::run;

// The real program under Xvfb with openbox and a tray host, driven with xdotool and xclip as a
// user would: copy elsewhere, press Super+Ctrl+V, type, pick, and find the text pasted.
class PanelEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        tavelo.start();
        ASSERT_TRUE(eventually([&] { return !windows("^tavelo$", false).empty(); }))
            << "the panel was not built: " << tavelo.process().errors();
        std::this_thread::sleep_for(200ms);  // the hot key is grabbed in the same launch step
    }
    void TearDown() override {
        tavelo.stop();
        fs::remove_all(home);
    }

    std::vector<std::string> windows(const std::string& classname, bool onlyVisible) {
        std::vector<std::string> arguments = {"xdotool", "search"};
        if (onlyVisible) {
            arguments.push_back("--onlyvisible");
        }
        arguments.insert(arguments.end(), {"--classname", classname});
        std::istringstream lines(run(arguments, x.environment()).output);
        std::vector<std::string> ids;
        for (std::string id; std::getline(lines, id);) {
            ids.push_back(id);
        }
        return ids;
    }

    // The panel's window when it is on screen (the tray icon's window shares its class).
    std::optional<std::string> visiblePanel() {
        for (const auto& id : windows("^tavelo$", true)) {
            const auto geometry = run({"xdotool", "getwindowgeometry", id}, x.environment()).output;
            if (geometry.find("Geometry: 290x350") != std::string::npos) {
                return id;
            }
        }
        return std::nullopt;
    }
    bool panelShown() {
        return eventually([&] { return visiblePanel().has_value(); }, 3s);
    }
    bool panelHidden() {
        return eventually([&] { return !visiblePanel().has_value(); }, 3s);
    }

    void keys(std::vector<std::string> names) {
        names.insert(names.begin(), {"xdotool", "key", "--delay", "30"});
        run(names, x.environment());
    }
    void typeText(const std::string& text) {
        run({"xdotool", "type", "--delay", "30", text}, x.environment());
    }
    void copyAndWaitRecorded(const std::string& text, const std::string& jsonFragment) {
        x.copy(text);
        ASSERT_TRUE(eventually(
            [&] { return tavelo.storeContent().find(jsonFragment) != std::string::npos; }, 3s));
    }

    // A text window of our own, in front and focused.
    std::unique_ptr<Process> startTextWindow() {
        auto window = std::make_unique<Process>(
            std::vector<std::string>{TEXT_WINDOW_BINARY, (home / "typed.txt").string()},
            x.environment());
        EXPECT_TRUE(eventually([&] {
            const auto ids = windows("text_window", true);
            return !ids.empty() && run({"xdotool", "getactivewindow"}, x.environment()).output ==
                                       ids.front() + "\n";
        }));
        return window;
    }
    std::string typed() { return test::readFile(home / "typed.txt"); }

    test::XServer x{{.windowManager = true, .trayHost = true}};
    fs::path home = test::makeTemporaryDirectory();
    test::TaveloProcess tavelo{x, home};
};

TEST_F(PanelEndToEndTest, StartsWithoutAWindowAndASecondStartTogglesThePanel) {
    EXPECT_FALSE(visiblePanel());
    Process second({TAVELO_BINARY}, tavelo.environment());
    EXPECT_EQ(second.wait(5s), 0);
    EXPECT_TRUE(panelShown());
    Process third({TAVELO_BINARY}, tavelo.environment());
    EXPECT_EQ(third.wait(5s), 0);
    EXPECT_TRUE(panelHidden());
    EXPECT_TRUE(tavelo.process().running());
}

TEST_F(PanelEndToEndTest, HotKeyTogglesWhateverTheLockKeys) {
    keys({"super+ctrl+v"});
    ASSERT_TRUE(panelShown());
    keys({"super+ctrl+v"});
    ASSERT_TRUE(panelHidden());

    keys({"Num_Lock"});
    keys({"super+ctrl+v"});
    EXPECT_TRUE(panelShown());
    keys({"Escape"});
    EXPECT_TRUE(panelHidden());
    keys({"Num_Lock", "Caps_Lock"});
    keys({"super+ctrl+v"});
    EXPECT_TRUE(panelShown());
    keys({"Caps_Lock"});
}

TEST_F(PanelEndToEndTest, TwoFastPressesEndHidden) {
    keys({"super+ctrl+v", "super+ctrl+v"});
    std::this_thread::sleep_for(500ms);
    EXPECT_FALSE(visiblePanel());
}

TEST_F(PanelEndToEndTest, TypingFiltersAndReturnPastesIntoTheWindowInFront) {
    auto window = startTextWindow();
    copyAndWaitRecorded("first entry", "\"first entry\"");
    copyAndWaitRecorded("second\nline \u00f1", "\"second\\nline \u00f1\"");
    copyAndWaitRecorded("third", "\"third\"");

    keys({"super+ctrl+v"});
    ASSERT_TRUE(panelShown());
    typeText("line");
    keys({"Return"});
    ASSERT_TRUE(eventually([&] { return typed() == "second\nline \u00f1"; }, 3s)) << typed();
    EXPECT_TRUE(panelHidden());

    const std::string stored = tavelo.storeContent();
    EXPECT_LT(stored.find("\"second\\nline"), stored.find("\"third\""));
    std::this_thread::sleep_for(1200ms);  // a few polls
    EXPECT_EQ(tavelo.storeContent(), stored) << "the pick is not recorded again";
}

TEST_F(PanelEndToEndTest, AShowAfterAHideTakesKeysAndLosingTheFocusHides) {
    auto window = startTextWindow();
    copyAndWaitRecorded("alpha", "\"alpha\"");
    copyAndWaitRecorded("beta", "\"beta\"");
    keys({"super+ctrl+v"});
    ASSERT_TRUE(panelShown());
    keys({"Escape"});
    ASSERT_TRUE(panelHidden());
    keys({"super+ctrl+v"});
    ASSERT_TRUE(panelShown());
    typeText("alp");
    keys({"KP_Enter"});
    ASSERT_TRUE(eventually([&] { return typed() == "alpha"; }, 3s)) << typed();

    keys({"super+ctrl+v"});
    ASSERT_TRUE(panelShown());
    run({"xdotool", "search", "--classname", "text_window", "windowactivate"}, x.environment());
    EXPECT_TRUE(panelHidden());
}

TEST_F(PanelEndToEndTest, CtrlDigitAndAClickPickToo) {
    auto window = startTextWindow();
    copyAndWaitRecorded("alpha", "\"alpha\"");
    copyAndWaitRecorded("beta", "\"beta\"");

    keys({"super+ctrl+v"});
    ASSERT_TRUE(panelShown());
    keys({"ctrl+2"});
    ASSERT_TRUE(eventually([&] { return typed() == "alpha"; }, 3s)) << typed();

    keys({"super+ctrl+v"});
    ASSERT_TRUE(panelShown());
    const auto panel = *visiblePanel();
    // The second row: header and divider, the list's padding, one row and its spacing.
    run({"xdotool", "mousemove", "--window", panel, "100", "95", "click", "1"}, x.environment());
    ASSERT_TRUE(eventually([&] { return typed() == "alphabeta"; }, 3s)) << typed();
}

}  // namespace
}  // namespace tavelo
