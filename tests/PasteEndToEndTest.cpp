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

// A terminal emulator from Debian and how to start it running a shell command.
struct Terminal {
    std::string instance;  // the instance name of its WM_CLASS
    std::vector<std::string> command;
    bool commandAsOneArgument;  // -e takes a single string rather than the rest of the line
};

std::ostream& operator<<(std::ostream& out, const Terminal& terminal) {
    return out << terminal.instance;
}

// A pick pasted into real terminal emulators, each with the key it binds to pasting: a
// multi-line, non-ASCII text arrives whole in `cat > file` running inside.
class TerminalPasteTest : public ::testing::TestWithParam<Terminal> {
protected:
    void SetUp() override { desktop.start(); }

    std::unique_ptr<Process> startTerminal(const fs::path& file) {
        const Terminal& terminal = GetParam();
        auto environment = desktop.x.environment();
        // Multi-line pastes make some terminals ask first; that question is the terminal's
        // own, turned off here where its settings allow.
        const fs::path config = desktop.home / "terminal-config";
        fs::create_directories(config / "xfce4" / "terminal");
        test::writeFile(config / "xfce4" / "terminal" / "terminalrc",
                        "[Configuration]\nMiscShowUnsafePasteDialog=FALSE\n");
        environment["XDG_CONFIG_HOME"] = config.string();
        environment["LANG"] = "C.UTF-8";
        // A desktop has its accessibility bus from the login on; here the first GTK terminal
        // would have the session bus start it in the middle of the test, and Qt's bridge in
        // Tavelo reads the bus's state with a call that waits (seen to hold Tavelo for seconds
        // with every core busy). What the terminals' own accessibility does is not tested here.
        environment["NO_AT_BRIDGE"] = "1";

        const std::string shellCommand = "cat > " + file.string();
        std::vector<std::string> command = terminal.command;
        if (terminal.commandAsOneArgument) {
            command.push_back("sh -c '" + shellCommand + "'");
        } else {
            command.insert(command.end(), {"sh", "-c", shellCommand});
        }
        auto process = std::make_unique<Process>(command, environment);
        const bool ready = eventually(
            [&] {
                const auto active = run({"xdotool", "getactivewindow"}, environment).output;
                return fs::exists(file) && !active.empty() &&
                       run({"xprop", "-id", active.substr(0, active.find('\n')), "WM_CLASS"},
                           environment)
                               .output.find('"' + terminal.instance + '"') != std::string::npos;
            },
            20s);
        EXPECT_TRUE(ready) << terminal.instance << " did not start in front: " << process->errors();
        return process;
    }

    Desktop desktop{"openbox"};
};

TEST_P(TerminalPasteTest, APickArrivesWholeInTheProgramRunningInside) {
    const fs::path file = desktop.home / "pasted.txt";
    auto terminal = startTerminal(file);
    const std::string text = "l\u00ednea uno \u00f1\nzwei \u2014 \u6771\u4eac\n";
    desktop.copyAndWaitRecorded("an older entry", "\"an older entry\"");
    desktop.copyAndWaitRecorded(text, "\"l\u00ednea uno \u00f1\\nzwei \u2014 \u6771\u4eac\\n\"");

    desktop.showWithHotKey();
    desktop.keys({"Return"});
    EXPECT_TRUE(eventually([&] { return test::readFile(file) == text; }, 5s))
        << GetParam().instance << " received: " << test::readFile(file);
}

INSTANTIATE_TEST_SUITE_P(
    DebianTerminals, TerminalPasteTest,
    ::testing::Values(Terminal{"xterm", {"xterm", "-e"}, false},
                      // confirm-paste asks before pasting a line break; the question is urxvt's.
                      Terminal{"urxvt", {"urxvt", "-pe", "-confirm-paste", "-e"}, false},
                      Terminal{"lxterminal", {"lxterminal", "--no-remote", "-e"}, true},
                      Terminal{"qterminal", {"qterminal", "-e"}, true},
                      Terminal{
                          "xfce4-terminal", {"xfce4-terminal", "--disable-server", "-e"}, true}),
    [](const auto& info) {
        std::string name = info.param.instance;
        std::erase(name, '-');
        return name;
    });

// The user still holds Ctrl when the paste of Ctrl+2 is sent: the keyboard's Ctrl goes on
// counting afterwards, and counts no more once let go of. Keys come through a keyboard device
// here, as the user's would, not through XTEST.
TEST(HeldModifierTest, ACtrlStillHeldAfterThePasteStaysHeldUntilLetGoOf) {
    Desktop desktop("openbox", "", true);
    desktop.start();
    auto window = desktop.startTextWindow();
    desktop.copyAndWaitRecorded("alpha", "\"alpha\"");
    desktop.copyAndWaitRecorded("beta", "\"beta\"");

    desktop.showWithHotKey();
    desktop.x.onKeyboard({"keydown", "Control_L", "key", "2"});
    ASSERT_TRUE(eventually([&] { return desktop.typed() == "alpha"; }, 3s)) << desktop.typed();
    desktop.x.onKeyboard({"key", "v"});
    EXPECT_TRUE(eventually([&] { return desktop.typed() == "alphaalpha"; }, 3s))
        << "Ctrl+V with the Ctrl still held pastes again: " << desktop.typed();
    desktop.x.onKeyboard({"keyup", "Control_L", "key", "x"});
    EXPECT_TRUE(eventually([&] { return desktop.typed() == "alphaalphax"; }, 3s))
        << "no Ctrl once it is let go of: " << desktop.typed();
}

}  // namespace
}  // namespace tavelo
