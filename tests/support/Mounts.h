// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>

namespace tavelo::test {

// Unmounts what services left mounted inside `folder`: the document portal mounts its file
// system in the runtime folder it is given, and one whose process was stopped leaves the mount
// behind (outside a mount namespace of its own, for good).
void unmountWithin(const std::filesystem::path& folder);

}  // namespace tavelo::test
