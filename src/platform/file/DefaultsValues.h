// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace tavelo::platform {

// A member of any other shape (a number, an object, a list holding more than strings), kept as
// its JSON text so that writing the file again keeps it.
struct OtherJson {
    std::string json;
    bool operator==(const OtherJson&) const = default;
};

// The defaults file's content: a JSON object whose values are strings or lists of strings, so
// the two stay distinguishable, e.g. {"clipHistory": ["newest", "older"], "panelOrigin": "{1, 2}"}.
using DefaultsValue = std::variant<std::string, std::vector<std::string>, OtherJson>;
using DefaultsValues = std::map<std::string, DefaultsValue, std::less<>>;

}  // namespace tavelo::platform
