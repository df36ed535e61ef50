// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdio>
#include <string_view>
#include <vector>

namespace tavelo {

// Writes the history as --list does: each entry its number (1 for the newest), a tab and its
// text, one line each, with the entry's line breaks and tabs written as \n, \r and \t; or, with
// `nulSeparated`, the text unchanged and a NUL after each record. False when `out` took it not.
// Without the toolkit: the `tavelo` command writes the running instance's listing itself.
bool writeListing(std::FILE* out, const std::vector<std::string_view>& entries, bool nulSeparated);

}  // namespace tavelo
