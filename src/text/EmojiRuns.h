// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace tavelo::text {

// A stretch of UTF-16 code units.
struct TextRun {
    std::size_t start;
    std::size_t length;
    bool operator==(const TextRun&) const = default;
};

// The stretches of `text` that read as emoji pictures rather than as text: whole grapheme
// clusters whose first character is shown as emoji by default (unless U+FE0E asks for text),
// or is an emoji character asked for as a picture (U+FE0F, a keycap, a skin tone). Adjacent
// clusters form one run. A font that also has a text form of some of these characters (a
// coffee cup, a heart) would otherwise draw them as outlines.
std::vector<TextRun> emojiPresentationRuns(std::u16string_view text);

}  // namespace tavelo::text
