// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/SavedHistory.h"

#include "platform/file/JsonReader.h"
#include "support/Process.h"

namespace tavelo::test {

std::optional<std::vector<std::string>> savedHistory(const std::filesystem::path& storeFile) {
    const auto decoded = platform::decodeJson(readFile(storeFile));
    if (!decoded.values || !decoded.values->contains("clipHistory")) {
        return std::nullopt;
    }
    // get_if gives null for a value of another type, so a clipHistory that is no list of strings
    // reads as none, while an empty vector held there is returned as such.
    const auto* list = std::get_if<std::vector<std::string>>(&decoded.values->at("clipHistory"));
    return list != nullptr ? std::optional(*list) : std::nullopt;
}

}  // namespace tavelo::test
