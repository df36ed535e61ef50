// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/file/JsonReader.h"

#include <simdjson.h>

#include <utility>

#include "platform/file/StoreShapeReader.h"

namespace tavelo::platform {
namespace {

// One member of the object, as a string, a list of strings, or its own JSON text.
DefaultsValue valueOf(simdjson::dom::element element) {
    std::string_view text;
    if (element.get(text) == simdjson::SUCCESS) {
        return std::string(text);
    }
    simdjson::dom::array array;
    if (element.get(array) == simdjson::SUCCESS) {
        std::vector<std::string> list;
        list.reserve(array.size());
        // One item that is not a string turns the whole array into OtherJson, so ["a", 1] is kept
        // as its JSON text rather than shortened to "a". An empty array stays an empty list.
        bool allStrings = true;
        for (const auto item : array) {
            if (item.get(text) != simdjson::SUCCESS) {
                allStrings = false;
                break;
            }
            list.emplace_back(text);
        }
        if (allStrings) {
            return list;
        }
    }
    // Only the spacing between tokens is dropped here; the encoder writes this text back as it
    // stands.
    return OtherJson{simdjson::minify(element)};
}

std::string describe(simdjson::error_code error) {
    switch (error) {
        case simdjson::DEPTH_ERROR:
            return "it is nested more than " + std::to_string(kMaxJsonDepth) + " levels deep";
        case simdjson::UTF8_ERROR:
            return "it is not UTF-8 text";
        case simdjson::EMPTY:
            return "it is empty";
        case simdjson::INCORRECT_TYPE:
            return "it is not one JSON object";
        default:
            return std::string("it is not JSON: ") + simdjson::error_message(error);
    }
}

// The elements point into memory the parser owns, which ends with this function, so valueOf and
// the key copy everything into strings of their own.
DecodeResult decodeGenerally(simdjson::padded_string_view json) {
    simdjson::dom::parser parser;
    // The depth limit has to be set before parsing; deeper text then fails with DEPTH_ERROR.
    if (const auto error = parser.allocate(json.size(), kMaxJsonDepth)) {
        return {std::nullopt, describe(error)};
    }
    simdjson::dom::object object;
    // Valid JSON whose outermost value is not an object, such as a list, fails here with
    // INCORRECT_TYPE.
    if (const auto error = parser.parse(json).get(object)) {
        return {std::nullopt, describe(error)};
    }
    DefaultsValues values;
    for (const auto [key, value] : object) {
        // A key given twice counts as given once, with its last value, as JSON readers do.
        values.insert_or_assign(std::string(key), valueOf(value));
    }
    return {std::move(values), {}};
}

// UTF-8 is checked up front because the shape reader takes bytes from 0x80 up as they come. No
// values from that reader means only that the text is not in its shape, so the general reader
// starts again from the beginning and supplies the reason for a failure.
DecodeResult decode(simdjson::padded_string_view json) {
    if (!simdjson::validate_utf8(json.data(), json.size())) {
        return {std::nullopt, describe(simdjson::UTF8_ERROR)};
    }
    if (auto values = readStoreShape(std::string_view(json.data(), json.size()))) {
        return {std::move(values), {}};
    }
    return decodeGenerally(json);
}

simdjson::padded_string_view padded(const JsonBuffer& json) {
    const auto text = json.text();
    return simdjson::padded_string_view(text.data(), text.size(),
                                        text.size() + simdjson::SIMDJSON_PADDING);
}

}  // namespace

DecodeResult decodeJson(const JsonBuffer& json) {
    return decode(padded(json));
}

DecodeResult decodeJson(std::string_view json) {
    // The temporary buffer lives until decodeJson returns, and the result keeps no view into it.
    return decodeJson(JsonBuffer::copyOf(json));
}

DecodeResult decodeJsonGenerally(const JsonBuffer& json) {
    return decodeGenerally(padded(json));
}

}  // namespace tavelo::platform
