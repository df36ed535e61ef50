/*
 * Turns the query and the match count into the strings a header shows, keeping no state.
 */
#include "views/HistoryViewText.h"

namespace tavelo::views {

HeaderQuery headerQuery(std::string_view query) {
    if (query.empty()) {
        return {std::string(kPlaceholder), true};
    }
    return {std::string(query), false};
}

std::string matchCount(std::int64_t count) {
    return std::to_string(count);
}

}  // namespace tavelo::views
