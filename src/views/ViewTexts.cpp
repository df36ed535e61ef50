#include "views/ViewTexts.h"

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

std::string rowLabel(std::int64_t index) {
    if (index < 0 || index > 8) {
        return {};
    }
    return "\u2318" + std::to_string(index + 1);
}

}  // namespace tavelo::views
