#pragma once

#include <filesystem>
#include <optional>

namespace tavelo::platform {

// $XDG_CONFIG_HOME when it is an absolute path, else ~/.config.
std::filesystem::path configHome();

// $XDG_RUNTIME_DIR when it is an absolute path.
std::optional<std::filesystem::path> runtimeDirectory();

}  // namespace tavelo::platform
