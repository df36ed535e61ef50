// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/TextList.h"
#include "platform/file/DefaultsValues.h"

namespace tavelo::platform {

// Writes the values as JSON through `sink`, in pieces, UTF-8 kept as it is; `extraList`, when
// given, is written under `extraKey` as if it were one of the values.
void encodeJson(const DefaultsValues& values, std::string_view extraKey, const TextList* extraList,
                const std::function<void(std::string_view)>& sink);
std::string encodeJson(const DefaultsValues& values);

}  // namespace tavelo::platform
