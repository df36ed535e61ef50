// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/TaveloProcess.h"
#include "support/X11Probe.h"
#include "support/XServer.h"

namespace tavelo::test {

// The real program under Xvfb with a window manager and a tray host, driven with xdotool and
// xclip as a user would: copy elsewhere, press Super+Ctrl+V, type, pick, and find the text
// pasted.
class Desktop {
public:
    explicit Desktop(const std::string& windowManager, const std::string& layout = "",
                     bool keyboardDevice = false)
        : x({.windowManager = windowManager,
             .trayHost = true,
             .layout = layout,
             .keyboardDevice = keyboardDevice}),
          probe(x.display()) {}
    ~Desktop() {
        if (::testing::Test::HasFailure() && tavelo.started()) {
            const bool running = tavelo.process().running();
            std::cerr << "tavelo " << (running ? "still ran" : "had ended") << "; what it wrote:\n"
                      << tavelo.process().errors() << "\n";
        }
        tavelo.stop();
        std::filesystem::remove_all(home);
    }

    // Starts the program and waits until its hot key answers, by pressing it.
    void start() {
        tavelo.start();
        ASSERT_TRUE(eventually([&] { return probe.panel().has_value(); }))
            << "the panel was not built: " << tavelo.process().errors();
        panel = *probe.panel();
        // A press before the hot key is taken goes nowhere; one after it shows the panel, slowly
        // on a busy machine, and a second press then would hide it again: pressed again only
        // after a while.
        const bool answers = eventually(
            [&] {
                keys({"super+ctrl+v"});
                return eventually([&] { return probe.viewable(panel); }, std::chrono::seconds(3));
            },
            kColdStart);
        ASSERT_TRUE(answers) << "the hot key does not open the panel";
        ASSERT_TRUE(shown());
        hideWithEscape();
    }

    void keys(std::vector<std::string> names) {
        names.insert(names.begin(), {"xdotool", "key", "--delay", "30"});
        run(names, x.environment());
    }
    void typeText(const std::string& text) {
        run({"xdotool", "type", "--delay", "30", text}, x.environment());
    }
    void xdotool(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "xdotool");
        run(arguments, x.environment());
    }

    // Shown and holding the keyboard focus, as the user expects it after the hot key.
    bool shown() {
        return eventually([&] { return probe.viewable(panel) && probe.focused(panel); },
                          std::chrono::seconds(3));
    }
    bool hidden() {
        return eventually([&] { return !probe.viewable(panel); }, std::chrono::seconds(3));
    }
    void showWithHotKey() {
        keys({"super+ctrl+v"});
        ASSERT_TRUE(shown());
    }
    void hideWithEscape() {
        keys({"Escape"});
        ASSERT_TRUE(hidden());
    }

    // Opens the tray icon's menu with a click, as a user does; false when it does not open.
    bool openTrayMenu() {
        const auto trayIcon = [&]() -> std::optional<X11Probe::Window> {
            for (const auto& window : probe.programWindows()) {
                if (window.viewable && window.width < 64) {
                    return window;
                }
            }
            return std::nullopt;
        };
        if (!eventually([&] { return trayIcon().has_value(); })) {
            return false;  // no icon in the tray
        }
        const auto menuOpen = [&] {
            const auto windows = probe.programWindows();
            return std::any_of(windows.begin(), windows.end(), [](const auto& w) {
                return w.viewable && w.overrideRedirect && w.width >= 64;
            });
        };
        // A click that lands while the tray host is still embedding the icon goes nowhere.
        return eventually([&] {
            xdotool(
                {"mousemove", "--window", std::to_string(trayIcon()->id), "5", "5", "click", "1"});
            return eventually(menuOpen, std::chrono::milliseconds(1500));
        });
    }

    void copyAndWaitRecorded(const std::string& text, const std::string& jsonFragment) {
        x.copy(text);
        ASSERT_TRUE(eventually(
            [&] { return tavelo.storeContent().find(jsonFragment) != std::string::npos; },
            std::chrono::seconds(3)));
    }
    std::optional<std::string> storedOrigin() {
        const std::string content = tavelo.storeContent();
        const auto key = content.find("\"panelOrigin\": \"");
        if (key == std::string::npos) {
            return std::nullopt;
        }
        const auto start = key + std::string("\"panelOrigin\": \"").size();
        return content.substr(start, content.find('"', start) - start);
    }

    // A text window of our own, in front and focused; `variables` besides the display's.
    std::unique_ptr<Process> startTextWindow(
        const std::map<std::string, std::string>& variables = {}) {
        auto environment = x.environment();
        environment.insert(variables.begin(), variables.end());
        auto window = std::make_unique<Process>(
            std::vector<std::string>{TEXT_WINDOW_BINARY, (home / "typed.txt").string()},
            environment);
        EXPECT_TRUE(eventually([&] {
            const auto ids =
                run({"xdotool", "search", "--onlyvisible", "--classname", "text_window"},
                    x.environment())
                    .output;
            return !ids.empty() &&
                   run({"xdotool", "getactivewindow"}, x.environment()).output == ids;
        }));
        return window;
    }
    std::string typed() { return readFile(home / "typed.txt"); }

    XServer x;
    X11Probe probe;
    std::filesystem::path home = makeTemporaryDirectory();
    TaveloProcess tavelo{x, home};
    xcb_window_t panel = XCB_NONE;
};

}  // namespace tavelo::test
