// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <optional>

namespace tavelo::platform {

// $XDG_CONFIG_HOME when it is an absolute path, else ~/.config; none without a home folder.
std::optional<std::filesystem::path> configHome();

// $HOME when it is an absolute path, else the home folder the password database gives.
std::optional<std::filesystem::path> homeFolder();

// $XDG_RUNTIME_DIR when it is an absolute path.
std::optional<std::filesystem::path> runtimeDirectory();

}  // namespace tavelo::platform
