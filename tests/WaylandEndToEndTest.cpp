#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <thread>

#include "support/WaylandSession.h"

namespace tavelo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::eventually;
using test::Process;
using test::WaylandSession;
using Compositor = WaylandSession::Compositor;

// Tavelo on a headless compositor of the test's own, with a home of its own.
class WaylandEndToEndTest : public ::testing::TestWithParam<Compositor> {
protected:
    void SetUp() override {
        fs::create_directories(home / "runtime");
        ::chmod((home / "runtime").c_str(), 0700);
        startTavelo();
    }
    void startTavelo() {
        tavelo = std::make_unique<Process>(std::vector<std::string>{TAVELO_BINARY}, environment());
        ASSERT_TRUE(eventually([&] { return fs::exists(home / "runtime" / "tavelo.socket"); }))
            << tavelo->errors();
    }
    void TearDown() override {
        tavelo.reset();
        fs::remove_all(home);
    }

    std::map<std::string, std::string> environment() const {
        auto environment = session.environment();
        environment["HOME"] = home;
        environment["XDG_CONFIG_HOME"] = home / "config";
        environment["XDG_RUNTIME_DIR"] = home / "runtime";
        return environment;
    }
    std::string store() const {
        return test::readFile(home / "config" / "tavelo" / "defaults.json");
    }
    bool stored(const std::string& json) const { return store().find(json) != std::string::npos; }

    // Copies until the copy is recorded: one made before Tavelo watches is never fetched, and a
    // text copied again is recorded once.
    void copyAndWaitRecorded(const std::string& text, const std::string& json) {
        const bool recorded = eventually(
            [&] {
                session.copy(text);
                return eventually([&] { return stored(json); }, 1s);
            },
            10s);
        ASSERT_TRUE(recorded) << json << " not in " << store() << tavelo->errors();
    }
    std::unique_ptr<Process> startOwner(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), WAYLAND_OWNER_BINARY);
        auto owner = std::make_unique<Process>(arguments, session.environment());
        EXPECT_TRUE(eventually([&] { return owner->output() == "ready\n"; }));
        return owner;
    }
    // Opens the panel as a user of this desktop does: the hot key where a shortcut service
    // holds it, else the command a desktop shortcut runs.
    void openPanel() {
        if (session.compositor() == Compositor::KWin) {
            session.keys({"super+ctrl+v"});
        } else {
            Process toggle({TAVELO_BINARY, "--toggle"}, environment());
            ASSERT_EQ(toggle.wait(5s), 0);
        }
        ASSERT_TRUE(eventually([&] { return session.focused("org.tavelo.Tavelo"); }))
            << "the panel is shown and has the keyboard";
    }

    WaylandSession session{GetParam(), {TAVELO_BINARY, WAYLAND_KEYS_BINARY}};
    fs::path home = test::makeTemporaryDirectory();
    std::unique_ptr<Process> tavelo;
};

TEST_P(WaylandEndToEndTest, RecordsCopiesButNeverSecretsNorWhatWasThereAtStart) {
    tavelo.reset();
    session.copy("ya estaba");
    ASSERT_TRUE(eventually([&] { return session.paste() == "ya estaba"; }));
    startTavelo();
    // Three of its polls, any of which would have recorded the text had it been fetched.
    std::this_thread::sleep_for(1500ms);
    copyAndWaitRecorded("primera l\u00ednea\nsegunda", "\"primera l\u00ednea\\nsegunda\"");
    const std::vector<std::string> markers[] = {
        {"--type", "text/plain;charset=utf-8", "--type", "x-kde-passwordManagerHint"},
        {"--type", "UTF8_STRING", "--type", "org.nspasteboard.ConcealedType"},
        {"--type", "text/plain", "--type", "org.nspasteboard.TransientType"},
    };
    std::vector<std::unique_ptr<Process>> owners;
    int after = 0;
    for (auto arguments : markers) {
        arguments.push_back("hunter2");
        owners.push_back(startOwner(arguments));
        // Two polls: a text let through would be recorded by now.
        std::this_thread::sleep_for(1s);
        const std::string next = "despu\u00e9s " + std::to_string(++after);
        copyAndWaitRecorded(next, "\"" + next + "\"");
    }
    EXPECT_EQ(store().find("hunter2"), std::string::npos) << store();
    EXPECT_EQ(store().find("ya estaba"), std::string::npos) << store();
}

TEST_P(WaylandEndToEndTest, AHungSourceNeverHoldsTheLoop) {
    auto hung = startOwner({"--hang", "colgado"});
    // While the fetch waits, later copies and the panel are served.
    copyAndWaitRecorded("viva", "\"viva\"");
    EXPECT_EQ(store().find("colgado"), std::string::npos);
    auto again = startOwner({"--hang", "colgado otra vez"});
    Process toggle({TAVELO_BINARY, "--toggle"}, environment());
    EXPECT_EQ(toggle.wait(5s), 0) << toggle.errors();
    EXPECT_TRUE(eventually([&] { return session.focused("org.tavelo.Tavelo"); }))
        << "the panel is shown and has the keyboard";
}

TEST_P(WaylandEndToEndTest, APickGoesOnTheClipboardAndIsPastedIntoTheWindowInFront) {
    const fs::path typed = home / "typed.txt";
    Process window({TEXT_WINDOW_BINARY, typed.string()}, session.environment());
    // The window has the keyboard once what is typed arrives there.
    ASSERT_TRUE(eventually([&] {
        session.keys({"x"});
        return eventually([&] { return fs::exists(typed); }, 500ms);
    })) << window.errors();
    const std::string before = test::readFile(typed);

    copyAndWaitRecorded("alfa", "\"alfa\"");
    copyAndWaitRecorded("beta \u00f1 \u6771\u4eac", "\"beta \u00f1 \u6771\u4eac\"");
    copyAndWaitRecorded("gamma", "\"gamma\"");
    openPanel();
    session.keys({"text:beta", "Return"});
    EXPECT_TRUE(eventually([&] { return session.paste() == "beta \u00f1 \u6771\u4eac"; }))
        << session.paste();
    EXPECT_TRUE(eventually([&] {
        return test::readFile(typed) == before + "beta \u00f1 \u6771\u4eac";
    })) << test::readFile(typed);
    EXPECT_LT(store().find("\"beta"), store().find("\"gamma\"")) << "the pick moved to the top";
}

INSTANTIATE_TEST_SUITE_P(Debian, WaylandEndToEndTest,
                         ::testing::Values(Compositor::KWin, Compositor::Sway),
                         [](const auto& info) {
                             return info.param == Compositor::KWin ? "KWin" : "Sway";
                         });

}  // namespace
}  // namespace tavelo
