#pragma once

#include <string>
#include <string_view>

namespace tavelo {

// Returns the text with every ill-formed UTF-8 sequence replaced by U+FFFD. Texts are UTF-8
// throughout the program; whatever arrives from outside passes through here first.
std::string toValidUtf8(std::string_view bytes);

}  // namespace tavelo
