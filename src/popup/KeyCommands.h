// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>

#include "popup/PopupModel.h"

namespace tavelo::popup {

// The physical keys with a command of their own; every other key is Other.
enum class Key { Escape, Return, KeypadEnter, Down, Up, Backspace, Other };

// A key press as the panel sees it. The primary modifier is the one shortcuts use (Ctrl on
// Linux, ⌘ on macOS), the secondary one Super on Linux (⌃ on macOS); no other modifier counts.
struct KeyPress {
    Key key = Key::Other;
    bool primaryModifier = false;
    bool secondaryModifier = false;
    std::optional<std::string> characters;  // with the modifiers applied
    std::optional<std::string> charactersIgnoringModifiers;
};

// What the panel's commands act on besides the model and the history.
class PanelActions {
public:
    virtual ~PanelActions() = default;
    virtual void hidePanel() = 0;
    virtual void pick(const std::string& text) = 0;
};

// Carries out the panel's keyboard commands; true when the key press is consumed.
bool handleKey(const KeyPress& press, PopupModel& model, PanelActions& actions);

}  // namespace tavelo::popup
