// SPDX-License-Identifier: GPL-3.0-or-later
// The defaults file's reader on any bytes: it never crashes, its shortcut for the program's own
// shape agrees with the general reader, and what it reads is written back and read the same.
#include <cstdint>
#include <cstdlib>

#include "platform/file/JsonEncoder.h"
#include "platform/file/JsonReader.h"

using tavelo::platform::decodeJson;
using tavelo::platform::decodeJsonGenerally;
using tavelo::platform::encodeJson;
using tavelo::platform::JsonBuffer;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view json(reinterpret_cast<const char*>(data), size);
    const auto read = decodeJson(json);
    const auto general = decodeJsonGenerally(JsonBuffer::copyOf(json));
    if (read.values != general.values) {
        std::abort();
    }
    if (read.values) {
        if (decodeJson(encodeJson(*read.values)).values != read.values) {
            std::abort();
        }
    } else if (read.problem.empty()) {
        std::abort();  // a refusal always says why
    }
    return 0;
}
