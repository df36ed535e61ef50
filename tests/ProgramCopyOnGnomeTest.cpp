// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/CopyingPrograms.h"
#include "support/LargeText.h"
#include "support/SavedHistory.h"
#include "support/WaylandSession.h"

namespace tavelo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::eventually;
using test::Process;
using test::WaylandSession;

// The programs people copy from, on GNOME with Tavelo's extension, as Wayland programs where
// they are (else through Xwayland), each copying with its own keys: what Tavelo records is the
// text as the program holds it, byte for byte, short or of a megabyte, and a pick pastes it back
// into the program whole.
class GnomeProgramCopyTest : public ::testing::TestWithParam<test::CopyingProgram> {
protected:
    void SetUp() override {
        const auto& program = GetParam();
        if (!program.installed() && program.anotherBuildInstalled()) {
            GTEST_SKIP() << program.package << " and the build this suite has exclude each other";
        }
        ASSERT_TRUE(program.installed()) << program.package << " is not installed";
        fs::create_directories(home / "runtime");
        ::chmod((home / "runtime").c_str(), 0700);
        environment = session.environment();
        environment["XDG_RUNTIME_DIR"] = home / "runtime";
        tavelo = std::make_unique<Process>(std::vector<std::string>{TAVELO_BINARY}, environment);
        ASSERT_TRUE(eventually([&] { return fs::exists(home / "runtime" / "tavelo.socket"); }))
            << tavelo->errors();
    }
    void TearDown() override {
        tavelo.reset();
        fs::remove_all(home);
    }

    fs::path storeFile() const {
        return fs::path(environment.at("XDG_CONFIG_HOME")) / "tavelo" / "defaults.json";
    }
    std::string newest() const {
        const auto history = test::savedHistory(storeFile());
        return history && !history->empty() ? history->front() : "";
    }
    // Each save writes a new file in the old one's place.
    ino_t savedFile() const {
        struct stat file = {};
        return ::stat(storeFile().c_str(), &file) == 0 ? file.st_ino : 0;
    }
    bool focused(const std::string& name) const { return session.focusedWindow().first == name; }
    // Whether the program's window has the keyboard, holding what it was given: a browser's page
    // says so in its title, and a program whose title counts its characters by the count.
    bool inFront(const std::string& held) const {
        const auto& program = GetParam();
        const auto [name, title] = session.focusedWindow();
        const bool browser = program.package == "firefox-esr" || program.package == "chromium";
        return (name == program.appId || name == program.windowClass) &&
               (!browser || title.starts_with("listo")) &&
               (!program.titleCountsCharacters || title == program.titleHolding(held));
    }
    // Copies with the program's keys until `done` holds: the program may still be loading the
    // text when it comes to the front.
    bool copyUntil(const std::function<bool()>& done) {
        return eventually(
            [&] {
                session.keys(GetParam().copyKeys);
                return eventually(done, 2s);
            },
            test::kColdStart);
    }

    WaylandSession session{WaylandSession::Compositor::Gnome};
    fs::path home = test::makeTemporaryDirectory();
    std::map<std::string, std::string> environment;
    std::unique_ptr<Process> tavelo;
};

TEST_P(GnomeProgramCopyTest, ACopyIsRecordedAsTheProgramHoldsItAndAPickPastesItBack) {
    const auto& program = GetParam();
    const std::pair<std::string, std::string> texts[] = {
        {"short", test::kShortCopy}, {"large", test::largeText("grande", 1 << 20)}};
    for (const auto& [what, text] : texts) {
        SCOPED_TRACE(what);
        const std::string held = program.held(text);
        auto running = program.start(text, home / what, session.environment(), true);
        ASSERT_TRUE(eventually([&] { return inFront(held); }, test::kColdStart))
            << program.name << " did not come to the front (" << session.focusedWindow().first
            << ", " << session.focusedWindow().second << "): " << running->errors();
        if (what == "large" && program.writesCopiesInOneGo()) {
            // It gives the shell the first 64 KiB and ends: nothing is recorded, not that part.
            session.keys(program.copyKeys);
            EXPECT_TRUE(eventually(
                [&] {
                    return tavelo->errors().find("exactly 64 KiB was not recorded") !=
                           std::string::npos;
                },
                20s))
                << tavelo->errors();
            EXPECT_NE(newest().size(), 64u << 10);
            continue;
        }
        EXPECT_TRUE(copyUntil([&] { return newest() == held; }))
            << "the newest entry, of " << newest().size() << " bytes: " << newest().substr(0, 80)
            << tavelo->errors();

        // Emptied, then the pick pasted into it: what it holds then, as its own copy tells once
        // Tavelo recorded it (before the paste arrives, it holds nothing, which is not recorded).
        session.keys(program.clearKeys);
        const ino_t beforePick = savedFile();
        session.keys({"super+ctrl+v"});
        ASSERT_TRUE(eventually([&] { return focused("org.tavelo.Tavelo"); }))
            << "the panel did not take the keyboard";
        session.keys({"Return"});
        ASSERT_TRUE(eventually([&] { return savedFile() != beforePick; }))
            << "the pick was not saved";
        const ino_t picked = savedFile();
        ASSERT_TRUE(eventually([&] { return inFront(held); }, 10s)) << "the paste never arrived";
        EXPECT_TRUE(copyUntil([&] { return savedFile() != picked && newest() == held; }))
            << "the program holds " << newest().size() << " bytes: " << newest().substr(0, 80);
    }
}

INSTANTIATE_TEST_SUITE_P(Debian, GnomeProgramCopyTest, ::testing::ValuesIn(test::copyingPrograms()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tavelo
