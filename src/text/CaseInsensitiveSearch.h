// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavelo::text {

// Locale-aware, case-insensitive, accent-sensitive containment. Texts are compared through a
// search key: the canonical composition, case folded (with the Turkic dotted and dotless i
// where the locale asks for them), composed again. A match must end on a character boundary,
// so "cafe" is not found in "café" even when the accent is a separate combining mark.
class CaseInsensitiveSearch {
public:
    // `localeName` is an ICU locale id such as "es_ES" or "tr_TR"; empty means the user's.
    explicit CaseInsensitiveSearch(std::string_view localeName = {});

    std::string key(std::string_view text) const;

    // Whether `textKey` contains `queryKey`, both made by key().
    static bool keyContains(std::string_view textKey, std::string_view queryKey);

    bool contains(std::string_view text, std::string_view query) const {
        return keyContains(key(text), key(query));
    }

private:
    bool turkic() const;

    std::string localeName_;
    mutable std::optional<bool> turkic_;  // looked up on first use, not at start
};

}  // namespace tavelo::text
