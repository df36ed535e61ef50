// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/programs/PasteShortcuts.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <utility>

namespace tavelo::platform {
namespace {

// The programs that do not paste on Ctrl+V, by the names their windows carry (X11 instance or
// class, Wayland app id), in lower case, with the key each binds by default to pasting: terminal
// emulators, and Emacs.
constexpr std::pair<std::string_view, PasteShortcut> kOwnPasteKeys[] = {
    // Emacs, also started by the name of one of its builds.
    {"emacs", PasteShortcut::ShiftInsert},
    {"emacs-gtk", PasteShortcut::ShiftInsert},
    {"emacs-lucid", PasteShortcut::ShiftInsert},
    {"emacs-pgtk", PasteShortcut::ShiftInsert},
    {"xterm", PasteShortcut::ShiftInsertFromPrimary},
    {"uxterm", PasteShortcut::ShiftInsertFromPrimary},
    {"urxvt", PasteShortcut::ShiftInsertFromPrimary},
    {"rxvt", PasteShortcut::ShiftInsertFromPrimary},
    {"rxvt-unicode", PasteShortcut::ShiftInsertFromPrimary},
    {"lxterminal", PasteShortcut::ControlShiftV},
    {"qterminal", PasteShortcut::ControlShiftV},
    {"xfce4-terminal", PasteShortcut::ControlShiftV},
    {"gnome-terminal", PasteShortcut::ControlShiftV},
    {"gnome-terminal-server", PasteShortcut::ControlShiftV},
    {"org.gnome.terminal", PasteShortcut::ControlShiftV},
    {"kgx", PasteShortcut::ControlShiftV},
    {"org.gnome.console", PasteShortcut::ControlShiftV},
    {"mate-terminal", PasteShortcut::ControlShiftV},
    {"tilix", PasteShortcut::ControlShiftV},
    {"com.gexperts.tilix", PasteShortcut::ControlShiftV},
    {"terminator", PasteShortcut::ControlShiftV},
    {"konsole", PasteShortcut::ControlShiftV},
    {"org.kde.konsole", PasteShortcut::ControlShiftV},
    {"yakuake", PasteShortcut::ControlShiftV},
    {"org.kde.yakuake", PasteShortcut::ControlShiftV},
    {"alacritty", PasteShortcut::ControlShiftV},
    {"kitty", PasteShortcut::ControlShiftV},
    {"st", PasteShortcut::ControlShiftV},
    {"st-256color", PasteShortcut::ControlShiftV},
    {"wezterm", PasteShortcut::ControlShiftV},
    {"org.wezfurlong.wezterm", PasteShortcut::ControlShiftV},
    {"sakura", PasteShortcut::ControlShiftV},
    {"terminology", PasteShortcut::ControlShiftV},
    {"guake", PasteShortcut::ControlShiftV},
    {"tilda", PasteShortcut::ControlShiftV},
    {"foot", PasteShortcut::ControlShiftV},
    {"footclient", PasteShortcut::ControlShiftV},
    {"roxterm", PasteShortcut::ControlShiftV},
    {"deepin-terminal", PasteShortcut::ControlShiftV},
    {"cool-retro-term", PasteShortcut::ControlShiftV},
};

// Finds the table entry whose name equals the whole of `name` once lowered; a prefix or a longer
// name does not match, so "xterm-dev" is not taken for "xterm". None, rather than Ctrl+V, for an
// unknown name lets pasteShortcutFor go on to its second name.
std::optional<PasteShortcut> lookUp(std::string_view name) {
    std::string lower(name);
    // Only the name asked about is lowered, so a table entry with a capital letter would never
    // match. The lambda takes unsigned char because std::tolower is undefined for negative values
    // other than EOF, which a plain char holding a byte of a non-ASCII name can be.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // A scan from the top, so the table needs no sorting; were a name listed twice, the earlier
    // entry would count.
    const auto* entry = std::find_if(std::begin(kOwnPasteKeys), std::end(kOwnPasteKeys),
                                     [&](const auto& program) { return program.first == lower; });
    if (entry == std::end(kOwnPasteKeys)) {
        return std::nullopt;
    }
    return entry->second;
}

}  // namespace

// The instance is tried first and, if known, settles the matter even where the class would give
// another shortcut: "emacs" with class "XTerm" gives ShiftInsert, while an unknown instance with
// class "XTerm" gives ShiftInsertFromPrimary.
PasteShortcut pasteShortcutFor(std::string_view instance, std::string_view windowClass) {
    if (const auto shortcut = lookUp(instance)) {
        return *shortcut;
    }
    // A class left out is empty and equals no entry, so a caller with just one name, such as an
    // app id, gets Ctrl+V when that name is unknown.
    return lookUp(windowClass).value_or(PasteShortcut::ControlV);
}

}  // namespace tavelo::platform
