// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/Preview.h"

#include <unicode/utf8.h>

#include "text/Unicode.h"

namespace tavelo::text {
namespace {

constexpr std::string_view kLineBreak = " ↵ ";

// Appends what fits of `piece`; false when it did not fit whole.
bool appendCut(std::string& out, std::string_view piece, std::size_t maxBytes) {
    if (out.size() + piece.size() <= maxBytes) {
        out.append(piece);
        return true;
    }
    auto room = static_cast<int32_t>(maxBytes - out.size());
    // Back up to the start of a character, never cutting one in half.
    U8_SET_CP_START(reinterpret_cast<const uint8_t*>(piece.data()), 0, room);
    out.append(piece.substr(0, static_cast<std::size_t>(room)));
    return false;
}

}  // namespace

std::string preview(std::string_view text, std::size_t maxBytes) {
    const std::string_view trimmed = trimWhiteSpaceAndNewlines(text);
    std::string out;
    std::size_t runStart = 0;
    while (runStart < trimmed.size()) {
        // Look for the next break only as far as the result can still grow.
        const std::size_t rest = trimmed.size() - runStart;
        const std::size_t room = maxBytes - out.size();
        const std::size_t window = room >= rest ? rest : room + 1;
        const std::size_t offset = trimmed.substr(runStart, window).find_first_of("\r\n");
        if (offset == std::string_view::npos) {
            appendCut(out, trimmed.substr(runStart), maxBytes);
            break;
        }
        std::size_t lineBreak = runStart + offset;
        if (!appendCut(out, trimmed.substr(runStart, offset), maxBytes) ||
            !appendCut(out, kLineBreak, maxBytes)) {
            break;
        }
        if (trimmed[lineBreak] == '\r' && lineBreak + 1 < trimmed.size() &&
            trimmed[lineBreak + 1] == '\n') {
            ++lineBreak;
        }
        runStart = lineBreak + 1;
    }
    return out;
}

}  // namespace tavelo::text
