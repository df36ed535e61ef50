/*
 * Checks which window names count as terminal emulators, in both lower-case and class spellings.
 */
#include <gtest/gtest.h>

#include "platform/x11/X11KeySynthesizer.h"

namespace tavelo::platform {
namespace {

TEST(PasteKeyTest, TerminalEmulatorsAreKnownByWindowClass) {
    for (const char* name : {"xterm", "XTerm", "URxvt", "gnome-terminal-server", "konsole",
                             "xfce4-terminal", "Alacritty", "kitty", "foot", "tilix", "terminator",
                             "st", "st-256color", "org.wezfurlong.wezterm"}) {
        EXPECT_TRUE(isTerminalWindowClass(name)) << name;
    }
    // "xterminal" begins with a known name, so matching by prefix alone would accept it; an empty
    // name is no terminal either.
    for (const char* name : {"firefox", "gedit", "kate", "", "xterminal"}) {
        EXPECT_FALSE(isTerminalWindowClass(name)) << name;
    }
}

}  // namespace
}  // namespace tavelo::platform
