// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/CopyingPrograms.h"
#include "support/Desktop.h"
#include "support/LargeText.h"
#include "support/SavedHistory.h"

namespace tavelo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::eventually;
using test::Process;
using test::run;

// The programs people copy from, on X11 with a window manager, each copying with its own keys:
// what Tavelo records is the text as the program holds it, byte for byte, short or of a
// megabyte, and a pick pastes it back into the program whole.
class ProgramCopyTest : public ::testing::TestWithParam<test::CopyingProgram> {
protected:
    void SetUp() override {
        const auto& program = GetParam();
        if (!program.installed() && program.anotherBuildInstalled()) {
            GTEST_SKIP() << program.package << " and the build this suite has exclude each other";
        }
        if (!program.onX11) {
            GTEST_SKIP() << program.package << " is a build for Wayland";
        }
        ASSERT_TRUE(program.installed()) << program.package << " is not installed";
        desktop.start();
    }

    std::string newest() {
        const auto history = test::savedHistory(desktop.tavelo.storeFile());
        return history && !history->empty() ? history->front() : "";
    }
    // Whether the focused window is the program's.
    bool inFront() {
        const auto active = run({"xdotool", "getactivewindow"}, desktop.x.environment()).output;
        if (active.empty()) {
            return false;
        }
        const auto names =
            run({"xprop", "-id", active.substr(0, active.find('\n')), "WM_CLASS", "WM_NAME"},
                desktop.x.environment())
                .output;
        // A browser's page tells by its title that its text area holds the text.
        const bool browser =
            GetParam().package == "firefox-esr" || GetParam().package == "chromium";
        return names.find('"' + GetParam().windowClass + '"') != std::string::npos &&
               (!browser || names.find("listo") != std::string::npos);
    }
    // Waits until a program whose title counts its characters holds as many as `text`.
    bool holding(const std::string& text) {
        if (!GetParam().titleCountsCharacters) {
            return true;
        }
        return eventually(
            [&] {
                return run({"xdotool", "getactivewindow", "getwindowname"}, desktop.x.environment())
                           .output == GetParam().titleHolding(text) + "\n";
            },
            test::kColdStart);
    }
    // Copies with the program's keys until `done` holds: the program may still be loading the
    // text when it comes to the front.
    bool copyUntil(const std::function<bool()>& done) {
        return eventually(
            [&] {
                desktop.keys(GetParam().copyKeys);
                return eventually(done, 2s);
            },
            test::kColdStart);
    }

    // What another reader than Tavelo gets of the clipboard, if it gets it within a while.
    std::string readByAnother() {
        return run({"timeout", "10", "xclip", "-o", "-selection", "clipboard", "-t", "UTF8_STRING"},
                   desktop.x.environment())
            .output;
    }
    // Whether the program gives its copy of `held` to another reader, copying with its keys
    // until it does: the GTK 4 of some suites never ends a large transfer on X11, to anyone.
    bool servedWhole(const std::string& held) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            desktop.keys(GetParam().copyKeys);
            if (readByAnother() == held) {
                return true;
            }
        }
        return false;
    }

    test::Desktop desktop{"openbox"};
};

TEST_P(ProgramCopyTest, ACopyIsRecordedAsTheProgramHoldsItAndAPickPastesItBack) {
    const auto& program = GetParam();
    const std::pair<std::string, std::string> texts[] = {
        {"short", test::kShortCopy}, {"large", test::largeText("grande", 1 << 20)}};
    for (const auto& [what, text] : texts) {
        SCOPED_TRACE(what);
        const std::string held = program.held(text);
        auto running = program.start(text, desktop.home / what, desktop.x.environment(), false);
        ASSERT_TRUE(eventually([&] { return inFront(); }, test::kColdStart) && holding(held))
            << program.name << " did not come to the front: " << running->errors();
        if (what == "large" && !servedWhole(held)) {
            GTEST_SKIP() << program.name << " on X11 gives a large copy to no program: "
                         << "xclip read " << readByAnother().size() << " bytes of " << held.size();
        }
        EXPECT_TRUE(copyUntil([&] { return newest() == held; }))
            << "the newest entry, of " << newest().size() << " bytes: " << newest().substr(0, 80);

        // Emptied, then the pick pasted into it: what it holds then, as its own copy tells once
        // it took the clipboard from Tavelo (before the paste arrives, it holds nothing).
        desktop.keys(program.clearKeys);
        desktop.showWithHotKey();
        desktop.keys({"Return"});
        ASSERT_TRUE(desktop.hidden());
        EXPECT_TRUE(holding(held)) << "the paste never arrived whole";
        std::string pasted;
        EXPECT_TRUE(copyUntil([&] {
            const auto owner = desktop.probe.clipboardOwnerProcess();
            if (!owner || *owner == desktop.tavelo.process().pid()) {
                return false;
            }
            pasted = desktop.x.paste();
            return pasted == held;
        })) << "the program holds "
            << pasted.size() << " bytes: " << pasted.substr(0, 80);
    }
}

// xterm holds the cells of its screen, where a tab was spaces to the next tab stop once shown.
// Its users copy by selecting with the mouse, with selectToClipboard set (else the selection goes
// to PRIMARY alone): a triple click takes a line, and a click of the third button extends to
// another. A pick pastes (Shift+Insert) into the program running inside.
TEST(TerminalCopyTest, XtermsSelectionIsRecordedAsItShowsAndAPickPastesIntoTheProgramInside) {
    test::Desktop desktop("openbox");
    desktop.start();
    const fs::path shown = desktop.home / "texto.txt";
    const fs::path typed = desktop.home / "escrito.txt";
    test::writeFile(shown, test::kShortCopy);
    auto environment = desktop.x.environment();
    environment["LANG"] = "C.UTF-8";
    Process xterm({"xterm", "-geometry", "80x24+0+0", "-xrm", "XTerm*selectToClipboard: true", "-e",
                   "sh", "-c", "cat \"$1\"; cat > \"$2\"", "xterm", shown, typed},
                  environment);
    std::string window;
    ASSERT_TRUE(eventually(
        [&] {
            window = run({"xdotool", "search", "--onlyvisible", "--class", "XTerm"},
                         desktop.x.environment())
                         .output;
            return !window.empty() && fs::exists(typed);
        },
        test::kColdStart))
        << xterm.errors();
    window = window.substr(0, window.find('\n'));
    const auto geometry =
        run({"xdotool", "getwindowgeometry", "--shell", window}, desktop.x.environment()).output;
    const int height = std::stoi(geometry.substr(geometry.find("HEIGHT=") + 7));
    const auto line = [&](int row) { return std::to_string(height * (2 * row + 1) / 48); };
    desktop.xdotool({"mousemove", "--window", window, "10", line(0), "click", "--repeat", "3",
                     "--delay", "80", "1", "mousemove", "--window", window, "10", line(2), "click",
                     "3"});
    const std::string held =
        "l\u00ednea uno       con tab\nl\u00ednea dos \U0001F600\nl\u00ednea tres\n";
    EXPECT_TRUE(eventually(
        [&] {
            const auto history = test::savedHistory(desktop.tavelo.storeFile());
            return history && !history->empty() && history->front() == held;
        },
        5s))
        << "the clipboard holds " << desktop.x.paste();

    desktop.showWithHotKey();
    desktop.keys({"Return"});
    EXPECT_TRUE(eventually([&] { return test::readFile(typed) == held; }, 5s))
        << "the program inside received: " << test::readFile(typed);
}

INSTANTIATE_TEST_SUITE_P(Debian, ProgramCopyTest, ::testing::ValuesIn(test::copyingPrograms()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tavelo
