// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>

namespace tavelo::test {

// A home (with its cache) and a runtime folder of the test program's own, in place of the
// user's, for it and everything it starts that is given no folders of its own: a session bus
// that libdbus starts for an X client, the desktop portal that bus activates and the file system
// its document store mounts. What was left mounted there is unmounted, and all of it removed, when
// this goes.
class TestHome {
public:
    TestHome();
    ~TestHome();
    TestHome(const TestHome&) = delete;
    TestHome& operator=(const TestHome&) = delete;

private:
    std::filesystem::path folder_;
};

}  // namespace tavelo::test
