#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tavelo::platform {

// The defaults file's content: a JSON object whose values are strings or lists of strings, so
// the two stay distinguishable, e.g. {"clipHistory": ["newest", "older"], "panelOrigin": "{1, 2}"}.
using DefaultsValue = std::variant<std::string, std::vector<std::string>>;
using DefaultsValues = std::map<std::string, DefaultsValue, std::less<>>;

// Writes the values as JSON through `sink`, in pieces, UTF-8 kept as it is; `extraList`, when
// given, is written under `extraKey` as if it were one of the values.
void encodeJson(const DefaultsValues& values, std::string_view extraKey,
                const std::vector<std::string>* extraList,
                const std::function<void(std::string_view)>& sink);
std::string encodeJson(const DefaultsValues& values);

// Reads a JSON object. Members of any other shape (numbers, objects, lists holding anything but
// strings) parse but are left out. None when the text is not one JSON object.
std::optional<DefaultsValues> decodeJson(std::string_view json);

}  // namespace tavelo::platform
