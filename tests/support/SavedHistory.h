// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tavelo::test {

// The history in the store file as the program left it, newest first; none when the file is
// unreadable or holds no list.
std::optional<std::vector<std::string>> savedHistory(const std::filesystem::path& storeFile);

}  // namespace tavelo::test
