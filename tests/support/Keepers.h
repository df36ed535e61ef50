// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <optional>

namespace tavelo::test {

// Debian 12's Klipper, as scripts/install-deps takes it from Plasma's package into Tavelo's cache
// folder; none elsewhere (from Debian 13 on, Klipper lives in Plasma's shell).
std::optional<std::filesystem::path> klipperProgram();

}  // namespace tavelo::test
