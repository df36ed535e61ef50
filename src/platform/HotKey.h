// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>

namespace tavelo::platform {

// Keys by name, never by one system's key code: each backend maps them to its own.
enum class KeyName : std::uint32_t { V };

// Modifier bits in the program's own terms. The primary modifier is the one shortcuts use (Ctrl
// on Linux, ⌘ on macOS); the secondary one is Super on Linux, ⌃ on macOS.
inline constexpr std::uint32_t kPrimaryModifier = 0x0100;
inline constexpr std::uint32_t kSecondaryModifier = 0x1000;

struct KeyCombination {
    KeyName key;
    std::uint32_t modifiers;
};

// A system-wide hot key: presses reach `onPress` whichever program has the focus.
class HotKey {
public:
    virtual ~HotKey() = default;
    // False when the combination cannot be had (taken by another program, no such key). A
    // service on the session bus answers later: it is asked without waiting, and true returned.
    virtual bool registerHotKey(KeyCombination combination, std::function<void()> onPress) = 0;
};

}  // namespace tavelo::platform
