#pragma once

#include <cstdint>
#include <functional>

namespace tavelo::platform {

// A key combination in the program's own terms: a virtual key code and modifier bits, each
// backend mapping them to its system's keys.
struct KeyCombination {
    std::uint32_t keyCode;    // 9: the V key
    std::uint32_t modifiers;  // kCommandModifier | kControlModifier
};
inline constexpr std::uint32_t kCommandModifier = 0x0100;  // Ctrl on Linux
inline constexpr std::uint32_t kControlModifier = 0x1000;  // Super on Linux
inline constexpr std::uint32_t kKeyCodeV = 9;

// A system-wide hot key: presses reach `onPress` whichever program has the focus.
class HotKey {
public:
    virtual ~HotKey() = default;
    // False when the combination cannot be had (taken by another program, no such key).
    virtual bool registerHotKey(KeyCombination combination, std::function<void()> onPress) = 0;
};

}  // namespace tavelo::platform
