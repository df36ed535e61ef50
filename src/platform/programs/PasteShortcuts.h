// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>

namespace tavelo::platform {

// The keys that paste into a program's window.
enum class PasteShortcut {
    ControlV,
    // Terminal emulators, where Ctrl+V is a control character for the program running inside.
    ControlShiftV,
    // Emacs, where Ctrl+V scrolls: Shift+Insert yanks, from the clipboard.
    ShiftInsert,
    // Terminals that bind no key to the clipboard: Shift+Insert pastes the primary selection,
    // which then has to hold the text as well.
    ShiftInsertFromPrimary,
};

// The shortcut for a window of the program known by these names: X11's WM_CLASS instance and
// class, or a Wayland app id (passed as either). The first name the table knows decides;
// letter case does not count. Programs the table does not know get Ctrl+V.
PasteShortcut pasteShortcutFor(std::string_view instance, std::string_view windowClass = {});

}  // namespace tavelo::platform
