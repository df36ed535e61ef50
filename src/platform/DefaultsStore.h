// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/TextList.h"

namespace tavelo::platform {

// A persistent per-user key-value store. Values are typed: a list of strings is never read back
// as a string, nor the other way round. A missing key, or a value of the other type, reads as
// none. Writes are kept across runs; a failed write is handled (and logged) by the backend.
class DefaultsStore {
public:
    virtual ~DefaultsStore() = default;

    virtual std::optional<std::vector<std::string>> stringList(std::string_view key) const = 0;
    virtual std::optional<std::string> string(std::string_view key) const = 0;
    virtual void setStringList(std::string_view key, const TextList& value) = 0;
    virtual void setString(std::string_view key, std::string_view value) = 0;
};

}  // namespace tavelo::platform
