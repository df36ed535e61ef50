// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string_view>

#include "platform/file/DefaultsValues.h"

namespace tavelo::platform {

// Reads the shape this program writes, and only that: one object whose members are strings or
// lists of strings, valid UTF-8 already checked. Each string is built once, straight from the
// file's bytes, where the general parser would build it in a buffer of its own first and have it
// copied out (at every start, for a history of hundreds of megabytes). Anything else, valid or
// not, is left to the general parser: the answer is then none.
std::optional<DefaultsValues> readStoreShape(std::string_view json);

}  // namespace tavelo::platform
