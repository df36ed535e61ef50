// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <vector>

namespace tavelo::test {

// The ordinary users the end-to-end tests run as, with everything they start, as a person runs
// Tavelo: root may read what a user may not (the program file of a process that closed itself,
// other users' processes), so a test run as root would judge copies as no user's Tavelo does.
// Test programs run side by side, each as a user of its own, as different people: one person's
// programs are no business of another's Tavelo (a password tool that one test runs holds back
// the copies of helpers that cut their ties, of that user alone). The first is
// "tavelo-tester", the others "tavelo-tester2" and on.
inline constexpr char kTestUser[] = "tavelo-tester";

// Where this process runs as root (as CI runs the tests), takes the first test user no other
// test program holds (making it once) and becomes it for good, before anything else starts:
// every process the test starts is then that user's, and holds the user until it ends.
// `reached` are the folders the user must read (the tree and the build): where a folder above
// one of them is closed to others, this process and its children see it through a mount
// namespace of their own, in which an open folder holds just those. A process not run as root,
// or run with TAVELO_TEST_AS_ROOT set (the few tests of what only root can do), goes on as it is.
void becomeTestUser(const std::vector<std::filesystem::path>& reached);

}  // namespace tavelo::test
