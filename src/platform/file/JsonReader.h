// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file/DefaultsValues.h"
#include "platform/file/JsonBuffer.h"

namespace tavelo::platform {

// The deepest nesting a file may have; ours has two levels.
inline constexpr std::size_t kMaxJsonDepth = 64;

struct DecodeResult {
    std::optional<DefaultsValues> values;
    std::string problem;  // why there are none, for the log
};

// Reads one JSON object, valid UTF-8, nested at most kMaxJsonDepth deep: the shape this program
// writes directly (StoreShapeReader.h), anything else with the general JSON reader.
DecodeResult decodeJson(const JsonBuffer& json);
DecodeResult decodeJson(std::string_view json);

// The general reader alone; both must give the same answer for every text (the fuzzer compares
// them).
DecodeResult decodeJsonGenerally(const JsonBuffer& json);

}  // namespace tavelo::platform
