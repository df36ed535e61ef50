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
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    // The other folders follow the home, as they do for the sessions the tests start, which name
    // a home of their own and nothing more.
    for (const char* name :
         {"XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"}) {
        ::unsetenv(name);
    }
}

TestHome::~TestHome() {
    unmountWithin(folder_);
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
}

}  // namespace tavelo::test
