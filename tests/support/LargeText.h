// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace tavelo::test {

// A text of `size` bytes that begins with `label`, whose every line says where it starts (and
// holds letters of two bytes and a tab), so that a text with a part missing, repeated or moved
// is never equal to it.
inline std::string largeText(const std::string& label, std::size_t size) {
    std::string text = label + "\n";
    char line[96];
    while (text.size() < size) {
        std::snprintf(line, sizeof line, "%09zu \u00f1and\u00fa\tl\u00ednea de un texto grande\n",
                      text.size());
        text += line;
    }
    // Cut where a line ends, and made up to the size with letters of one byte.
    text.resize(text.rfind('\n', size) + 1);
    text.resize(size, 'x');
    return text;
}

}  // namespace tavelo::test
