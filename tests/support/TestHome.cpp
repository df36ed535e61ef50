// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TestHome.h"

#include <cstdlib>

#include "support/Mounts.h"
#include "support/Process.h"

namespace tavelo::test {
namespace fs = std::filesystem;

TestHome::TestHome() : folder_(makeTemporaryDirectory()) {
    const fs::path home = folder_ / "home";
    const fs::path runtime = folder_ / "runtime";
    fs::create_directories(home);
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    const std::pair<const char*, fs::path> places[] = {
        {"HOME", home},
        {"XDG_RUNTIME_DIR", runtime},
        {"XDG_CACHE_HOME", home / ".cache"},
        {"XDG_CONFIG_HOME", home / ".config"},
        {"XDG_DATA_HOME", home / ".local" / "share"},
        {"XDG_STATE_HOME", home / ".local" / "state"},
    };
    for (const auto& [name, place] : places) {
        ::setenv(name, place.c_str(), 1);
    }
}

TestHome::~TestHome() {
    unmountWithin(folder_);
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
}

}  // namespace tavelo::test
