/*
 * Matches clipboard type names exactly to spot secrets; marksSecret ignores KDE's hint itself, so
 * nameSecretMarkers must run on the list first.
 */
#include "platform/desktop/ClipboardMarkers.h"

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

void nameSecretMarkers(std::vector<std::string>& types) {
    // The second test keeps a repeated call from adding the name twice.
    if (has(types, kPasswordManagerHint) && !has(types, kConcealedType)) {
        types.emplace_back(kConcealedType);
    }
}

bool marksSecret(const std::vector<std::string>& types) {
    // Either marker is enough; an empty list gives false.
    return has(types, kConcealedType) || has(types, kTransientType);
}

}  // namespace tavelo::platform
