#include "platform/file/JsonValues.h"

#include <cstdint>
#include <cstring>

#include <simdjson.h>

namespace tavelo::platform {
namespace {

// Whether any of the eight bytes is a control character, a quote or a backslash: the bytes JSON
// strings must escape. Long texts rarely hold one, so they are scanned a word at a time.
bool wordNeedsEscape(const char* bytes) {
    constexpr std::uint64_t kOnes = 0x0101010101010101;
    constexpr std::uint64_t kHighs = 0x8080808080808080;
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    const auto hasZero = [](std::uint64_t x) { return (x - kOnes) & ~x & kHighs; };
    const std::uint64_t control = (word - kOnes * 0x20) & ~word & kHighs;
    return (control | hasZero(word ^ (kOnes * '"')) | hasZero(word ^ (kOnes * '\\'))) != 0;
}

void encodeString(std::string_view text, const std::function<void(std::string_view)>& sink) {
    static constexpr char kHex[] = "0123456789abcdef";
    sink("\"");
    std::size_t runStart = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        while (i + 8 <= text.size() && !wordNeedsEscape(text.data() + i)) {
            i += 8;
        }
        if (i >= text.size()) {
            break;
        }
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') {
            continue;
        }
        sink(text.substr(runStart, i - runStart));
        switch (c) {
            case '"':
                sink("\\\"");
                break;
            case '\\':
                sink("\\\\");
                break;
            case '\n':
                sink("\\n");
                break;
            case '\r':
                sink("\\r");
                break;
            case '\t':
                sink("\\t");
                break;
            default: {
                const char escaped[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
                sink(std::string_view(escaped, sizeof escaped));
            }
        }
        runStart = i + 1;
    }
    sink(text.substr(runStart));
    sink("\"");
}

void encodeList(const std::vector<std::string>& list,
                const std::function<void(std::string_view)>& sink) {
    sink("[");
    for (std::size_t i = 0; i < list.size(); ++i) {
        sink(i == 0 ? "\n    " : ",\n    ");
        encodeString(list[i], sink);
    }
    sink(list.empty() ? "]" : "\n  ]");
}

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

DecodeResult decode(simdjson::padded_string_view json) {
    simdjson::dom::parser parser;
    if (const auto error = parser.allocate(json.size(), kMaxJsonDepth)) {
        return {std::nullopt, describe(error)};
    }
    simdjson::dom::object object;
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

}  // namespace

void encodeJson(const DefaultsValues& values, std::string_view extraKey,
                const std::vector<std::string>* extraList,
                const std::function<void(std::string_view)>& sink) {
    sink("{");
    bool firstMember = true;
    const auto member = [&](std::string_view key) {
        sink(firstMember ? "\n  " : ",\n  ");
        firstMember = false;
        encodeString(key, sink);
        sink(": ");
    };
    if (extraList != nullptr) {
        member(extraKey);
        encodeList(*extraList, sink);
    }
    for (const auto& [key, value] : values) {
        if (extraList != nullptr && key == extraKey) {
            continue;
        }
        member(key);
        if (const auto* text = std::get_if<std::string>(&value)) {
            encodeString(*text, sink);
        } else if (const auto* list = std::get_if<std::vector<std::string>>(&value)) {
            encodeList(*list, sink);
        } else {
            sink(std::get<OtherJson>(value).json);
        }
    }
    sink("\n}\n");
}

std::string encodeJson(const DefaultsValues& values) {
    std::string out;
    encodeJson(values, {}, nullptr, [&](std::string_view piece) { out.append(piece); });
    return out;
}

JsonBuffer::JsonBuffer(std::size_t length)
    : bytes_(new char[length + simdjson::SIMDJSON_PADDING]), length_(length) {
    std::fill_n(bytes_.get() + length, simdjson::SIMDJSON_PADDING, '\0');
}

DecodeResult decodeJson(const JsonBuffer& json) {
    const auto text = json.text();
    return decode(simdjson::padded_string_view(text.data(), text.size(),
                                               text.size() + simdjson::SIMDJSON_PADDING));
}

DecodeResult decodeJson(std::string_view json) {
    JsonBuffer buffer(json.size());
    std::copy(json.begin(), json.end(), buffer.data());
    return decodeJson(buffer);
}

}  // namespace tavelo::platform
