/*
 * Keeps settings in a public map that a test can fill beforehand and inspect afterwards. Both
 * getters go through one typed lookup, and both setters replace the value whatever type it had.
 */
#pragma once

#include <map>
#include <variant>

#include "platform/DefaultsStore.h"

namespace tavelo::platform {

class FakeDefaultsStore : public DefaultsStore {
public:
    using Value = std::variant<std::string, std::vector<std::string>>;

    std::optional<std::vector<std::string>> stringList(std::string_view key) const override {
        return get<std::vector<std::string>>(key);
    }
    std::optional<std::string> string(std::string_view key) const override {
        return get<std::string>(key);
    }
    void setStringList(std::string_view key, const std::vector<std::string>& value) override {
        ++writes;
        values[std::string(key)] = value;
    }
    void setString(std::string_view key, std::string_view value) override {
        ++writes;
        values[std::string(key)] = std::string(value);
    }

    // std::less<> lets find take a string_view without building a string for it.
    std::map<std::string, Value, std::less<>> values;
    // Counts setter calls, even those that store an equal value.
    int writes = 0;

private:
    template <typename T>
    std::optional<T> get(std::string_view key) const {
        const auto found = values.find(key);
        // A value of the other type reads as missing; std::get would throw on it.
        if (found == values.end() || !std::holds_alternative<T>(found->second)) {
            return std::nullopt;
        }
        return std::get<T>(found->second);
    }
};

}  // namespace tavelo::platform
