// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "platform/programs/PasteShortcuts.h"

namespace tavelo::platform {
namespace {

// Checks pasteShortcutFor against a table in which each row gives the two names of a window and
// the shortcut expected for them. Control+V is the answer for names that match nothing, so those
// rows guard against matching too much. The others check that a known program gets its own keys,
// whichever of its names tells it.
TEST(PasteShortcutsTest, ProgramsThatDoNotPasteOnControlVAreKnownByTheNamesTheirWindowsCarry) {
    struct Case {
        const char* instance;
        const char* windowClass;
        PasteShortcut expected;
    };
    // Either name must be enough by itself: "scratch" is recognised only through its class
    // "kitty", and "foot" comes with an empty class. Names must not match by prefix, since
    // "xterminal" begins with "xterm" and still expects ControlV.
    const Case cases[] = {
        // WM_CLASS as the programs set it.
        {"xterm", "XTerm", PasteShortcut::ShiftInsertFromPrimary},
        {"uxterm", "UXTerm", PasteShortcut::ShiftInsertFromPrimary},
        {"urxvt", "URxvt", PasteShortcut::ShiftInsertFromPrimary},
        {"emacs", "Emacs", PasteShortcut::ShiftInsert},
        {"emacs-gtk", "Emacs-gtk", PasteShortcut::ShiftInsert},
        {"lxterminal", "Lxterminal", PasteShortcut::ControlShiftV},
        {"qterminal", "qterminal", PasteShortcut::ControlShiftV},
        {"xfce4-terminal", "Xfce4-terminal", PasteShortcut::ControlShiftV},
        {"gnome-terminal-server", "Gnome-terminal", PasteShortcut::ControlShiftV},
        {"st", "st-256color", PasteShortcut::ControlShiftV},
        {"Alacritty", "Alacritty", PasteShortcut::ControlShiftV},
        // A renamed instance (xterm -name) still has its class.
        {"build-log", "XTerm", PasteShortcut::ShiftInsertFromPrimary},
        {"scratch", "kitty", PasteShortcut::ControlShiftV},
        // Wayland app ids, passed alone.
        {"org.kde.konsole", "", PasteShortcut::ControlShiftV},
        {"org.wezfurlong.wezterm", "", PasteShortcut::ControlShiftV},
        {"foot", "", PasteShortcut::ControlShiftV},
        {"emacs", "", PasteShortcut::ShiftInsert},
        // Everything else pastes with Ctrl+V, including near names.
        {"firefox", "firefox", PasteShortcut::ControlV},
        {"mousepad", "Mousepad", PasteShortcut::ControlV},
        {"xterminal", "", PasteShortcut::ControlV},
        {"", "", PasteShortcut::ControlV},
    };
    // The names bind by position, so they must keep the order of Case's fields.
    for (const auto& [instance, windowClass, expected] : cases) {
        EXPECT_EQ(pasteShortcutFor(instance, windowClass), expected)
            << instance << " / " << windowClass;
    }
}

}  // namespace
}  // namespace tavelo::platform
