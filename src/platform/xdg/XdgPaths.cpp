// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/xdg/XdgPaths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace tavelo::platform {
namespace {

std::optional<std::filesystem::path> absoluteFromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    // The null test must come first; an empty value fails the second test, as its first character
    // is the terminator.
    if (value == nullptr || value[0] != '/') {
        return std::nullopt;
    }
    return std::filesystem::path(value);
}

}  // namespace

std::optional<std::filesystem::path> homeFolder() {
    if (auto home = absoluteFromEnvironment("HOME")) {
        return home;
    }
    // A session started without HOME (a service, a bare cron or sudo environment).
    const passwd* user = ::getpwuid(::getuid());
    if (user != nullptr && user->pw_dir != nullptr && user->pw_dir[0] == '/') {
        // The path copies the string, which lives in storage that a later getpwuid call may
        // overwrite.
        return std::filesystem::path(user->pw_dir);
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> configHome() {
    if (auto configured = absoluteFromEnvironment("XDG_CONFIG_HOME")) {
        return configured;
    }
    const auto home = homeFolder();
    return home ? std::optional(*home / ".config") : std::nullopt;
}

std::optional<std::filesystem::path> runtimeDirectory() {
    return absoluteFromEnvironment("XDG_RUNTIME_DIR");
}

}  // namespace tavelo::platform
