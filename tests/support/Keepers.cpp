// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/Keepers.h"

#include <unistd.h>

#include <cstdlib>

namespace tavelo::test {

std::optional<std::filesystem::path> klipperProgram() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    const std::filesystem::path folder =
        cache != nullptr && *cache != '\0'
            ? std::filesystem::path(cache)
            : std::filesystem::path(home != nullptr ? home : "/") / ".cache";
    const auto program = folder / "tavelo" / "klipper" / "usr" / "bin" / "klipper";
    return ::access(program.c_str(), X_OK) == 0 ? std::optional(program) : std::nullopt;
}

}  // namespace tavelo::test
