// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>

namespace tavelo::platform {

// The log's line where picks cannot be pasted.
inline constexpr std::string_view kCannotPasteLine =
    "Tavelo cannot send key strokes here: picked entries are put on the clipboard but not pasted";

// Synthetic key strokes, as if typed by the user.
class KeySynthesizer {
public:
    virtual ~KeySynthesizer() = default;
    // Whether the system lets this program post key strokes.
    virtual bool trusted() const = 0;
    // The paste shortcut (the primary modifier with V, key down then key up) to the focused
    // window, with no other modifier held down.
    virtual void postPaste() = 0;
};

}  // namespace tavelo::platform
