// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>

namespace tavelo::platform {

// The timings of a paste, side by side: each is sized against what happens around it, and
// together they make the time from a pick to the text in the window.

// From the pick to the paste key. The panel hides first, and the window it came from must have
// the keyboard back before the key is sent, or the key goes nowhere. Window managers hand the
// focus back within a frame or two; this leaves room for a loaded machine.
inline constexpr std::chrono::milliseconds kPasteDelay{120};

// How long the paste key's modifiers stay held after the key itself, as a hand holds them. An
// input method that takes the keyboard in the compositor (Fcitx 5 as KWin's) gets the key first
// and hands it back to the window in its own time; the compositor then sends it with the
// modifiers held at that moment, and with Ctrl already up the window gets a bare "v" (KWin 6)
// or nothing (KWin 5.27). The input method's round trip takes a few milliseconds here.
inline constexpr std::chrono::milliseconds kModifierHold{100};

// Between the key events of a paste on GNOME, one event at a time, through mutter's remote
// desktop session and through Tavelo's shell extension alike (KEY_PAUSE_MS in its service.js,
// which scripts/lint holds to this value): the input method (IBus, on every GNOME desktop) looks
// at each key in its own time, and a release that overtook the letter's press left it without
// its Control (a bare "v" in Mousepad).
inline constexpr std::chrono::milliseconds kKeyPause{20};

}  // namespace tavelo::platform
