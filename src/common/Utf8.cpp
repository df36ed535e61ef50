// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/Utf8.h"

#include <unicode/utf8.h>

namespace tavelo {

namespace {

// Where the first ill-formed sequence starts, or the size when there is none.
std::size_t firstIllFormed(std::string_view bytes) {
    const auto length = static_cast<int32_t>(bytes.size());
    int32_t i = 0;
    while (i < length) {
        // ASCII bytes are well formed by themselves and skip the decoder.
        if (static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]) < 0x80) {
            ++i;
            continue;
        }
        // U8_NEXT moves i past what it reads, so the start is kept for reporting; an ill-formed
        // sequence gives a negative c.
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(bytes.data(), i, length, c);
        if (c < 0) {
            return static_cast<std::size_t>(start);
        }
    }
    return bytes.size();
}

}  // namespace

std::string toValidUtf8(std::string bytes) {
    const std::size_t valid = firstIllFormed(bytes);
    if (valid == bytes.size()) {
        return bytes;
    }
    std::string out;
    // One stray byte becomes the three bytes of U+FFFD, which adds two; more replacements may make
    // the string grow again.
    out.reserve(bytes.size() + 2);
    const auto length = static_cast<int32_t>(bytes.size());
    // Resumes at the first bad sequence, as all before it is known to be valid. "a", 0xFF, "b"
    // comes out as five bytes: a, EF BF BD, b.
    auto i = static_cast<int32_t>(valid);
    out.append(bytes, 0, valid);
    while (i < length) {
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(bytes.data(), i, length, c);
        if (c < 0) {
            out.append("\xEF\xBF\xBD");
        } else {
            out.append(bytes, static_cast<std::size_t>(start), static_cast<std::size_t>(i - start));
        }
    }
    return out;
}

std::string latin1ToUtf8(std::string_view latin1) {
    std::string utf8;
    utf8.reserve(latin1.size());
    for (const char byte : latin1) {
        const auto c = static_cast<unsigned char>(byte);
        if (c < 0x80) {
            utf8 += static_cast<char>(c);
        } else {
            // The top two bits go into the first byte and the low six into the second: 0xE9 (é)
            // becomes 0xC3 0xA9.
            utf8 += static_cast<char>(0xC0 | (c >> 6));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return utf8;
}

}  // namespace tavelo
