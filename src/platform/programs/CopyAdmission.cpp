/*
 * Judges a copy by its types first and asks for its source only when those settle nothing, editing
 * the caller's type list along the way.
 */
#include "platform/programs/CopyAdmission.h"

#include <algorithm>
#include <string_view>

#include "platform/Clipboard.h"

namespace tavelo::platform {
namespace {

constexpr std::string_view kPasswordManagerHint = "x-kde-passwordManagerHint";

bool has(const std::vector<std::string>& types, std::string_view type) {
    return std::find(types.begin(), types.end(), type) != types.end();
}

}  // namespace

bool admitsCopy(std::vector<std::string>& types, const std::function<CopySource()>& sourceOf,
                Log& log) {
    // Added before marksSecret looks; a list already holding the type gets no second one.
    if (has(types, kPasswordManagerHint) && !has(types, kConcealedType)) {
        types.emplace_back(kConcealedType);
    }
    if (marksSecret(types)) {
        return false;
    }
    const CopySource source = sourceOf();
    if (source == CopySource::Unknown) {
        log.write(
            "A copy was not recorded: the program that made it could not be told apart from a "
            "password tool");
    }
    // Unknown, logged above, ends here too: whatever is not Ordinary is kept out, as a newly added
    // source would be.
    if (source != CopySource::Ordinary) {
        types.emplace_back(kConcealedType);
        return false;
    }
    return true;
}

}  // namespace tavelo::platform
