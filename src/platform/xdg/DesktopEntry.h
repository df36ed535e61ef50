// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace tavelo::platform {

// The Exec value that starts `program` with no arguments, quoted and escaped by the Desktop
// Entry rules so that spaces, quotes, backslashes and '%' in the path survive both the
// argument quoting and the string escaping of the file.
std::string desktopExecValue(std::string_view program);

// Whether the entry's [Desktop Entry] group says Hidden=true.
bool desktopEntryIsHidden(std::string_view content);

}  // namespace tavelo::platform
