// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>

namespace tavelo::platform {

// How long the paste key's modifiers stay held after the key itself, as a hand holds them. An
// input method that takes the keyboard in the compositor (Fcitx 5 as KWin's) gets the key first
// and hands it back to the window in its own time; the compositor then sends it with the
// modifiers held at that moment, and with Ctrl already up the window gets a bare "v" (KWin 6)
// or nothing (KWin 5.27). The input method's round trip takes a few milliseconds here.
inline constexpr std::chrono::milliseconds kModifierHold{100};

}  // namespace tavelo::platform
