// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/Keepers.h"

#include <unistd.h>

namespace tavelo::test {

// Checks for execute permission on the Klipper path set at build time, giving nothing when it
// cannot be run.
std::optional<std::filesystem::path> klipperProgram() {
    const std::filesystem::path program = KLIPPER_PROGRAM;
    return ::access(program.c_str(), X_OK) == 0 ? std::optional(program) : std::nullopt;
}

}  // namespace tavelo::test
