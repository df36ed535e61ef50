// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/Unicode.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <memory>

namespace tavelo::text {
namespace {

// Answers questions about UTF-8 texts by decoding them one code point at a time or handing them to
// ICU. Trimming and the control-character test walk the text with the two decoding helpers, which
// move the caller's offset past what they read. Comparison tries the bytes first and normalizes
// only when they cannot settle it, and removal of the last grapheme relies on ICU's cluster
// boundaries.
const icu::Normalizer2& nfc() {
    UErrorCode status = U_ZERO_ERROR;
    return *icu::Normalizer2::getNFCInstance(status);
}

icu::UnicodeString fromUtf8(std::string_view text) {
    return icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

// Decodes the code point that starts at `offset`; ill-formed bytes read as U+FFFD.
char32_t codePointAt(std::string_view text, std::size_t& offset) {
    UChar32 c;
    auto i = static_cast<int32_t>(offset);
    // Moves on by at least one byte even over ill-formed input, so loops that advance by this
    // offset come to an end. The offset must be below the size.
    U8_NEXT(text.data(), i, static_cast<int32_t>(text.size()), c);
    offset = static_cast<std::size_t>(i);
    return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

// Decodes the code point that ends at `offset` and moves the offset back to its start; the offset
// must be above 0.
char32_t codePointBefore(std::string_view text, std::size_t& offset) {
    UChar32 c;
    auto i = static_cast<int32_t>(offset);
    U8_PREV(text.data(), 0, i, c);
    offset = static_cast<std::size_t>(i);
    return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

}  // namespace

bool isWhiteSpaceOrNewline(char32_t c) {
    // ICU classes these as control characters, so the category test below would miss tabs and line
    // feeds.
    if ((c >= 0x09 && c <= 0x0D) || c == 0x85) {
        return true;
    }
    const auto type = u_charType(static_cast<UChar32>(c));
    // A no-break space (U+00A0) counts as a space separator; a zero width space (U+200B) is a
    // format character and does not.
    return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

std::string_view trimWhiteSpaceAndNewlines(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t next = begin;
        if (!isWhiteSpaceOrNewline(codePointAt(text, next))) {
            break;
        }
        begin = next;
    }
    std::size_t end = text.size();
    // The bound keeps a wholly blank text from being walked twice: begin is already at the end,
    // and the result is empty. For tab, space, "a", line feed, begin stops at 2 and end at 3.
    while (end > begin) {
        std::size_t previous = end;
        if (!isWhiteSpaceOrNewline(codePointBefore(text, previous))) {
            break;
        }
        end = previous;
    }
    return text.substr(begin, end - begin);
}

bool isBlank(std::string_view text) {
    return trimWhiteSpaceAndNewlines(text).empty();
}

bool canonicallyEqual(std::string_view a, std::string_view b) {
    const auto [inA, inB] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    const auto at = static_cast<std::size_t>(inA - a.begin());
    if (inA == a.end() && inB == b.end()) {
        return true;
    }
    // A first difference between plain ASCII characters, with no mark after them that could
    // combine and none before, is a difference in every normal form: no need to normalize.
    const auto asciiOrEnd = [](std::string_view text, std::size_t i) {
        // The end of a text counts as ASCII, since nothing there can combine.
        return i >= text.size() || static_cast<unsigned char>(text[i]) < 0x80;
    };
    // "cafe" and "cafes" differ at 4 with ASCII or the end all around, so they are told apart
    // here. "e" with U+0301 against "é" meets a non-ASCII byte at 0 and goes on to be normalized.
    // One look at the byte before is enough, as both texts share it.
    if (asciiOrEnd(a, at) && asciiOrEnd(b, at) && asciiOrEnd(a, at + 1) && asciiOrEnd(b, at + 1) &&
        (at == 0 || asciiOrEnd(a, at - 1))) {
        return false;
    }
    UErrorCode status = U_ZERO_ERROR;
    const auto& normalizer = nfc();
    const auto na = normalizer.normalize(fromUtf8(a), status);
    const auto nb = normalizer.normalize(fromUtf8(b), status);
    // A failed normalization counts as different.
    return U_SUCCESS(status) && na == nb;
}

std::string withoutLastGrapheme(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> clusters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    if (U_FAILURE(status)) {
        utext_close(utext);
        return std::string(text.substr(0, text.size() - 1));
    }
    clusters->setText(utext, status);
    clusters->last();
    // Boundaries in a UTF-8 UText are byte offsets. For "a", "e", U+0301, which take 4 bytes,
    // last() is 4 and previous() is 1, leaving "a".
    const int32_t lastStart = clusters->previous();
    utext_close(utext);
    return std::string(text.substr(0, lastStart < 0 ? 0 : static_cast<std::size_t>(lastStart)));
}

bool hasControlOrFunctionKeyCharacters(std::string_view text) {
    std::size_t offset = 0;
    while (offset < text.size()) {
        const char32_t c = codePointAt(text, offset);
        const auto type = u_charType(static_cast<UChar32>(c));
        // The last range is private use, which neither category covers. Tabs and line breaks count
        // as control characters, and the zero width joiner inside joined emoji counts as a format
        // character.
        if (type == U_CONTROL_CHAR || type == U_FORMAT_CHAR || (c >= 0xF700 && c <= 0xF8FF)) {
            return true;
        }
    }
    return false;
}

}  // namespace tavelo::text
