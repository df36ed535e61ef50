#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tavelo::views {

inline constexpr std::string_view kPlaceholder = "Escribe para buscar\u2026";
inline constexpr std::string_view kEmptyList = "Sin elementos";
inline constexpr std::string_view kFooter =
    "\u2191\u2193 \u00b7 \u23ce pegar \u00b7 \u23181\u20139 \u00b7 \u2318\u232b borrar \u00b7 esc";

struct HeaderQuery {
    std::string text;
    bool isPlaceholder;
};

// The query as typed, or the placeholder when nothing is typed.
HeaderQuery headerQuery(std::string_view query);

// The number of matching entries as a decimal integer.
std::string matchCount(std::int64_t count);

// "⌘1" to "⌘9" for the first nine rows, empty from the tenth on.
std::string rowLabel(std::int64_t index);

}  // namespace tavelo::views
