// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>

#include <iostream>

#include "support/AccessibilityBus.h"
#include "support/Desktop.h"
#include "support/ScreenReader.h"

namespace tavelo {
namespace {

using namespace std::chrono_literals;
using test::eventually;
using test::ScreenReader;

using Speech = std::vector<std::string>;

// What Orca says of the panel, step by step, as a screen-reader user hears it: Orca runs before
// Tavelo starts, with its speech off; what it would have spoken is read from its log.
class ScreenReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (ScreenReader::anotherRuns()) {
            GTEST_SKIP() << "another Orca of this user runs, and Orca lets one run per user";
        }
        orca = std::make_unique<ScreenReader>(desktop.x.environment());
        desktop.start();
        for (const char* text : {"caf\u00e9 con leche", "  uno\ndos", "cafetera"}) {
            desktop.x.copy(text);
        }
        ASSERT_TRUE(eventually(
            [&] { return desktop.tavelo.storeContent().find("cafetera") != std::string::npos; }));
        // The window the user works in, in front.
        textWindow = desktop.startTextWindow();
        ASSERT_TRUE(orca->settles());
    }

    // Presses `keys` (xdotool's names) one after the other, each once Orca has said what the one
    // before made it say, and returns what it said.
    Speech after(const std::vector<std::string>& keys) {
        stepStart = orca->mark();
        const std::size_t before = orca->spoken().size();
        for (const auto& key : keys) {
            if (key.starts_with("text:")) {
                desktop.typeText(key.substr(5));
            } else {
                desktop.keys({key});
            }
            EXPECT_TRUE(orca->settles());
        }
        const Speech all = orca->spoken();
        Speech said(all.begin() + std::ptrdiff_t(std::min(before, all.size())), all.end());
        std::string shown;
        for (const auto& words : said) {
            shown += " \u00bb" + words + "\u00ab";
        }
        std::cout << "[orca " << ScreenReader::version() << "]";
        for (const auto& key : keys) {
            std::cout << " " << key;
        }
        std::cout << " \u2192" << shown << "\n";
        return said;
    }

    // How Orca took the keys and the focus in the last step, for a step that said otherwise.
    std::string logOfStep() const { return "what Orca logged:\n" + orca->trail(stepStart); }

    static bool meaningless(const std::string& words) {
        for (const char* container : {"layered pane", "filler", "panel", "unknown"}) {
            if (words.find(container) != std::string::npos) {
                return true;
            }
        }
        return words.empty();
    }

    test::Desktop desktop{"openbox"};
    test::AccessibilityBus bus{desktop.x.environment()};
    std::unique_ptr<ScreenReader> orca;
    std::unique_ptr<test::Process> textWindow;
    std::size_t stepStart = 0;
};

TEST_F(ScreenReaderTest, ThePanelIsHeardStepByStepAndNothingMeaninglessIsSaid) {
    // The transcripts of Orca 43 (Debian 12), 48 (Debian 13) and 51 (unstable), each for the
    // versions from its own to the next. Orca 48 names keys by their keysyms, reads a list and its
    // size as one phrase and a label without its role. Orca 51 says the hot key's Super too, no
    // BackSpace after the Control of a removal, and at the second opening the query field after
    // the entry.
    const int version = ScreenReader::version();
    const bool orca43 = version < 48;
    const bool orca51 = version >= 51;
    const auto either = [&](const char* in43, const char* in48) { return orca43 ? in43 : in48; };
    const std::string control = either("left control", "Control_L");
    const Speech hotKeyModifiers = orca51 ? Speech{"left super", control} : Speech{control};
    const std::string threeItems = either("List with 3 items", "Historial List with 3 items");
    const std::string twoItems = either("List with 2 items", "Historial List with 2 items");
    const auto list = [&](const std::string& items) {
        return orca43 ? Speech{"Historial", items} : Speech{items};
    };
    const auto join = [](std::initializer_list<Speech> parts) {
        Speech all;
        for (const auto& part : parts) {
            all.insert(all.end(), part.begin(), part.end());
        }
        return all;
    };
    std::vector<Speech> heard;
    const auto step = [&](const std::vector<std::string>& keys, const Speech& expected) {
        heard.push_back(after(keys));
        EXPECT_EQ(heard.back(), expected) << logOfStep();
    };
    // Opening: the window, the list and its size, the selected entry and its key. Before them
    // the hot key's Control, which the window in front tells Orca of, not the panel: when that
    // program's report comes too late for Orca, the rest is checked all the same.
    const auto opening = [&](const Speech& panel) {
        heard.push_back(after({"super+ctrl+v"}));
        if (heard.back() == panel) {
            std::cout << "[orca " << ScreenReader::version()
                      << "] said nothing of the Control the window in front reports\n";
            return;
        }
        EXPECT_EQ(heard.back(), join({hotKeyModifiers, panel})) << logOfStep();
    };
    opening(join({{"Historial del portapapeles frame"}, list(threeItems), {"cafetera", "Ctrl+1"}}));
    step({"Down"}, {"uno", "Ctrl+2"});
    step({"Up"}, {"cafetera", "Ctrl+1"});
    // Typing: each letter, and the list when it narrows.
    step({"text:c"}, orca43 ? join({{"c"}, list(twoItems), {"cafetera", "Ctrl+1"}})
                            : Speech{"c", "2 elementos"});
    step({"text:a"}, {"a"});
    // No match.
    step({"text:z"}, {"z", either("Sin elementos label", "Sin elementos")});
    // The letter taken away is said too. Orca 43 says it only when it meets the caret's move back
    // to the query before the deletion, which its own queue decides: the first event of a burst
    // waits on a call to the program while the next one is queued ahead of it.
    heard.push_back(after({"BackSpace"}));
    const Speech erased =
        join({{either("backspace", "BackSpace"), "z"}, list(twoItems), {"cafetera", "Ctrl+1"}});
    Speech withoutLetter = erased;
    withoutLetter.erase(withoutLetter.begin() + 1);
    if (orca43 && heard.back() == withoutLetter) {
        std::cout << "[orca 43] met the deletion first\n";
    } else {
        EXPECT_EQ(heard.back(), erased) << logOfStep();
    }
    // Removing the selected entry: the removal, named, and the entry selected now (Orca 48 with
    // the list's new size). Orca 48 may say the announcement before or after the new focus, as
    // its queue orders them.
    heard.push_back(after({"ctrl+BackSpace"}));
    const std::string removal = either("notification Borrado: cafetera", "Borrado: cafetera");
    Speech withoutRemoval;
    std::copy_if(heard.back().begin(), heard.back().end(), std::back_inserter(withoutRemoval),
                 [&](const std::string& words) { return words != removal; });
    Speech afterRemoval = orca43 ? Speech{control, "backspace", "caf\u00e9 con leche", "Ctrl+1"}
                                 : Speech{control, "BackSpace", "Historial List with 1 item",
                                          "caf\u00e9 con leche", "Ctrl+1"};
    if (orca51) {
        afterRemoval.erase(afterRemoval.begin() + 1);
    }
    EXPECT_EQ(withoutRemoval, afterRemoval) << logOfStep();
    EXPECT_EQ(std::count(heard.back().begin(), heard.back().end(), removal), 1)
        << "the removal is told once";
    EXPECT_EQ(desktop.tavelo.storeContent().find("\"cafetera\""), std::string::npos);
    // Escape: the panel goes, the window in front is back.
    step({"Escape"}, {either("escape", "Escape"), either("text-window text", "text-window")});
    ASSERT_TRUE(desktop.hidden());
    // The menu, opened with the Menu key, starts at its first entry; the entry chosen acts
    // with the panel hidden.
    opening(join({{"Historial del portapapeles frame"},
                  list(twoItems),
                  {"uno", "Ctrl+1"},
                  orca51 ? Speech{"Buscar text", "Escribe para buscar\u2026"} : Speech{}}));
    step({"Menu"}, {"Mostrar historial (Super+Ctrl+V)"});
    step({"Down", "Down"},
         {"Limpiar historial",
          either("Abrir al iniciar sesi\u00f3n", "Abrir al iniciar sesi\u00f3n not checked")});
    // The entry acts with the panel hidden: the window in front is back.
    step({"Return"}, {either("return", "Return"), "text-window text"});
    EXPECT_TRUE(eventually([&] {
        return std::filesystem::exists(desktop.home / "config" / "autostart" / "tavelo.desktop");
    })) << "the entry chosen did not act";

    for (const auto& words : heard) {
        for (const auto& utterance : words) {
            EXPECT_FALSE(meaningless(utterance)) << "said: \"" << utterance << "\"";
        }
    }
}

}  // namespace
}  // namespace tavelo
