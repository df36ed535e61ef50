#include "platform/xdg/XdgPaths.h"

#include <cstdlib>

namespace tavelo::platform {
namespace {

std::optional<std::filesystem::path> absoluteFromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/') {
        return std::nullopt;
    }
    return std::filesystem::path(value);
}

}  // namespace

std::filesystem::path configHome() {
    if (auto configured = absoluteFromEnvironment("XDG_CONFIG_HOME")) {
        return *configured;
    }
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home != nullptr ? home : "") / ".config";
}

std::optional<std::filesystem::path> runtimeDirectory() {
    return absoluteFromEnvironment("XDG_RUNTIME_DIR");
}

}  // namespace tavelo::platform
