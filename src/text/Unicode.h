// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Unicode rules shared by the history, the popup and the views. Texts are UTF-8 throughout the
// program; every function here accepts any bytes and never reads past the view it is given.

#include <string>
#include <string_view>

namespace tavelo::text {

// The white-space-and-newline class: space, line and paragraph separators, U+0009 to U+000D
// and U+0085.
bool isWhiteSpaceOrNewline(char32_t c);

// The text without white space and line breaks at either end; inner characters stay.
std::string_view trimWhiteSpaceAndNewlines(std::string_view text);

bool isBlank(std::string_view text);

// Same Unicode text under canonical equivalence (composed and decomposed forms are equal);
// case, white space and every other difference count.
bool canonicallyEqual(std::string_view a, std::string_view b);

// The text without its last extended grapheme cluster (a letter with its marks, a whole emoji).
std::string withoutLastGrapheme(std::string_view text);

// True when some scalar value is a control or format character (Cc, Cf), or lies in
// U+F700..U+F8FF, where function keys are reported on some systems.
bool hasControlOrFunctionKeyCharacters(std::string_view text);

}  // namespace tavelo::text
