/*
 * Makes the short texts of a row: a trimmed, one-line preview held to a byte limit, and the label
 * of the first nine rows.
 */
#include "views/ClipRowText.h"

#include <unicode/utf8.h>

#include "text/Unicode.h"

namespace tavelo::views {
namespace {

constexpr std::string_view kLineBreak = " \u21b5 ";

// Keeps out within maxBytes, so the subtraction below cannot wrap. With 2 bytes left, a 3-byte
// character is dropped whole.
void appendCut(std::string& out, std::string_view piece, std::size_t maxBytes) {
    if (out.size() + piece.size() <= maxBytes) {
        out.append(piece);
        return;
    }
    auto room = static_cast<int32_t>(maxBytes - out.size());
    // Back up to the start of a character, never cutting one in half.
    U8_SET_CP_START(reinterpret_cast<const uint8_t*>(piece.data()), 0, room);
    out.append(piece.substr(0, static_cast<std::size_t>(room)));
}

}  // namespace

std::string preview(std::string_view text, std::size_t maxBytes) {
    const std::string_view trimmed = text::trimWhiteSpaceAndNewlines(text);
    std::string out;
    std::size_t runStart = 0;
    for (std::size_t i = 0; i < trimmed.size() && out.size() < maxBytes; ++i) {
        const char c = trimmed[i];
        if (c != '\n' && c != '\r') {
            continue;
        }
        // Each break ends a run, even an empty one, and "\r\n" counts once: "a\r\nb\n\nc" gives
        // "a", "b", an empty run and "c" with three marks between them.
        appendCut(out, trimmed.substr(runStart, i - runStart), maxBytes);
        appendCut(out, kLineBreak, maxBytes);
        if (c == '\r' && i + 1 < trimmed.size() && trimmed[i + 1] == '\n') {
            ++i;
        }
        runStart = i + 1;
    }
    if (out.size() < maxBytes && runStart < trimmed.size()) {
        appendCut(out, trimmed.substr(runStart), maxBytes);
    }
    return out;
}

std::string rowLabel(std::int64_t index) {
    if (index < 0 || index > 8) {
        return {};
    }
    return "\u2318" + std::to_string(index + 1);
}

}  // namespace tavelo::views
