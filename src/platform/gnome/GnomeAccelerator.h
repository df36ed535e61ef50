// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "platform/HotKey.h"

namespace tavelo::platform {

// GNOME's accelerator text for a combination: "<Super><Control>v".
inline std::string gnomeAccelerator(KeyCombination combination) {
    std::string text;
    // Each modifier bit adds its own tag, so V with kPrimaryModifier alone gives "<Control>v", and
    // with neither bit just "v".
    if ((combination.modifiers & kSecondaryModifier) != 0) {
        text += "<Super>";
    }
    if ((combination.modifiers & kPrimaryModifier) != 0) {
        text += "<Control>";
    }
    // A key without a case adds nothing, leaving only the modifiers.
    switch (combination.key) {
        case KeyName::V:
            text += "v";
            break;
    }
    return text;
}

}  // namespace tavelo::platform
