// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <vector>

namespace tavelo::test {

// The ordinary user the end-to-end tests run as, with everything they start, as a person runs
// Tavelo: root may read what a user may not (the program file of a process that closed itself,
// other users' processes), so a test run as root would judge copies as no user's Tavelo does.
inline constexpr char kTestUser[] = "tavelo-tester";

// Where this process runs as root (as CI runs the tests), makes the test user once and becomes
// it for good, before anything else starts: every process the test starts is then that user's.
// `reached` are the folders the user must read (the tree and the build): where a folder above
// one of them is closed to others, this process and its children see it through a mount
// namespace of their own, in which an open folder holds just those. A process not run as root,
// or run with TAVELO_TEST_AS_ROOT set (the few tests of what only root can do), goes on as it is.
void becomeTestUser(const std::vector<std::filesystem::path>& reached);

}  // namespace tavelo::test
