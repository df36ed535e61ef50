// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <vector>

#include "platform/x11/X11Connection.h"

namespace tavelo::platform {

// Reads the keyboard mapping of a connection: which key codes make a key symbol, and which
// modifier bit a key symbol (Super_L, Num_Lock) sits on.
class X11Keyboard {
public:
    explicit X11Keyboard(X11Connection& x);

    std::vector<xcb_keycode_t> keyCodes(xcb_keysym_t symbol) const;
    // The modifier mask (e.g. XCB_MOD_MASK_4) carrying `symbol`, or 0.
    uint16_t modifierMask(xcb_keysym_t symbol) const;
    // Every key code that is a modifier key.
    std::vector<xcb_keycode_t> modifierKeyCodes() const;

private:
    xcb_keycode_t minKeyCode_;
    int symbolsPerCode_ = 0;
    std::vector<xcb_keysym_t> symbols_;
    int codesPerModifier_ = 0;
    std::vector<xcb_keycode_t> modifierMap_;
};

}  // namespace tavelo::platform
