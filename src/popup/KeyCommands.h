#pragma once

#include <optional>
#include <string>

#include "popup/PopupModel.h"

namespace tavelo::popup {

// The physical keys with a command of their own; every other key is Other.
enum class Key { Escape, Return, KeypadEnter, Down, Up, Backspace, Other };

// A key press as the panel sees it. `command` is the primary shortcut modifier (Ctrl on Linux
// and Windows, ⌘ on macOS); `control` the secondary one (Super/Meta on Linux, ⌃ on macOS).
struct KeyPress {
    Key key = Key::Other;
    bool command = false;
    bool control = false;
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
