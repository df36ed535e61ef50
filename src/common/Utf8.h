// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace tavelo {

// Returns the text with every ill-formed UTF-8 sequence replaced by U+FFFD; a text that is valid
// already comes back as it is, uncopied. Texts are UTF-8 throughout the program; whatever arrives
// from outside passes through here first.
std::string toValidUtf8(std::string bytes);

// ISO 8859-1 (the STRING type of older programs), whose code points are its bytes, as UTF-8.
std::string latin1ToUtf8(std::string_view latin1);

}  // namespace tavelo
