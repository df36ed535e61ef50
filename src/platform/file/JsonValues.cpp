#include "platform/file/JsonValues.h"

#include <cstdint>
#include <cstring>

#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include "common/Utf8.h"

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

class Parser {
public:
    explicit Parser(std::string_view json) : json_(json) {}

    std::optional<DefaultsValues> document() {
        DefaultsValues values;
        skipSpace();
        if (!consume('{')) {
            return std::nullopt;
        }
        skipSpace();
        if (!consume('}')) {
            do {
                skipSpace();
                auto key = string();
                skipSpace();
                if (!key || !consume(':')) {
                    return std::nullopt;
                }
                skipSpace();
                std::optional<DefaultsValue> value;
                if (!member(value)) {
                    return std::nullopt;
                }
                if (value) {
                    values.insert_or_assign(std::move(*key), std::move(*value));
                }
                skipSpace();
            } while (consume(','));
            if (!consume('}')) {
                return std::nullopt;
            }
        }
        skipSpace();
        if (at_ != json_.size()) {
            return std::nullopt;
        }
        return values;
    }

private:
    // Parses any JSON value; keeps it in `kept` when it is a string or a list of strings.
    bool member(std::optional<DefaultsValue>& kept) {
        if (peek() == '"') {
            auto text = string();
            if (!text) {
                return false;
            }
            kept = std::move(*text);
            return true;
        }
        if (peek() == '[') {
            ++at_;
            std::vector<std::string> list;
            bool allStrings = true;
            skipSpace();
            if (consume(']')) {
                kept = std::move(list);
                return true;
            }
            do {
                skipSpace();
                std::optional<DefaultsValue> element;
                if (!member(element)) {
                    return false;
                }
                if (element && std::holds_alternative<std::string>(*element)) {
                    list.push_back(std::move(std::get<std::string>(*element)));
                } else {
                    allStrings = false;
                }
                skipSpace();
            } while (consume(','));
            if (!consume(']')) {
                return false;
            }
            if (allStrings) {
                kept = std::move(list);
            }
            return true;
        }
        return skipOtherValue();
    }

    bool skipOtherValue() {
        if (consume('{')) {
            skipSpace();
            if (consume('}')) {
                return true;
            }
            do {
                skipSpace();
                std::optional<DefaultsValue> ignored;
                if (!string() || (skipSpace(), !consume(':'))) {
                    return false;
                }
                skipSpace();
                if (!member(ignored)) {
                    return false;
                }
                skipSpace();
            } while (consume(','));
            return consume('}');
        }
        for (std::string_view word : {"true", "false", "null"}) {
            if (json_.substr(at_, word.size()) == word) {
                at_ += word.size();
                return true;
            }
        }
        const std::size_t start = at_;
        consume('-');
        while (at_ < json_.size() &&
               std::string_view("0123456789.eE+-").find(json_[at_]) != std::string_view::npos) {
            ++at_;
        }
        return at_ > start && std::isdigit(static_cast<unsigned char>(json_[at_ - 1]));
    }

    std::optional<std::string> string() {
        if (!consume('"')) {
            return std::nullopt;
        }
        std::string out;
        while (at_ < json_.size()) {
            const std::size_t runStart = at_;
            while (at_ < json_.size() && json_[at_] != '"' && json_[at_] != '\\' &&
                   static_cast<unsigned char>(json_[at_]) >= 0x20) {
                ++at_;
            }
            out.append(json_.substr(runStart, at_ - runStart));
            if (at_ >= json_.size()) {
                break;
            }
            const char c = json_[at_++];
            if (c == '"') {
                return toValidUtf8(out);
            }
            if (c != '\\' || !escape(out)) {
                return std::nullopt;
            }
        }
        return std::nullopt;
    }

    bool escape(std::string& out) {
        if (at_ >= json_.size()) {
            return false;
        }
        switch (json_[at_++]) {
            case '"':
                out += '"';
                return true;
            case '\\':
                out += '\\';
                return true;
            case '/':
                out += '/';
                return true;
            case 'b':
                out += '\b';
                return true;
            case 'f':
                out += '\f';
                return true;
            case 'n':
                out += '\n';
                return true;
            case 'r':
                out += '\r';
                return true;
            case 't':
                out += '\t';
                return true;
            case 'u':
                break;
            default:
                return false;
        }
        auto unit = hex4();
        if (!unit) {
            return false;
        }
        UChar32 c = static_cast<UChar32>(*unit);
        if (U16_IS_LEAD(*unit) && json_.substr(at_, 2) == "\\u") {
            at_ += 2;
            auto trail = hex4();
            if (!trail) {
                return false;
            }
            c = U16_IS_TRAIL(*trail) ? U16_GET_SUPPLEMENTARY(*unit, *trail) : 0xFFFD;
        } else if (U16_IS_SURROGATE(*unit)) {
            c = 0xFFFD;
        }
        char buffer[4];
        int32_t length = 0;
        U8_APPEND_UNSAFE(buffer, length, c);
        out.append(buffer, static_cast<std::size_t>(length));
        return true;
    }

    std::optional<std::uint16_t> hex4() {
        if (at_ + 4 > json_.size()) {
            return std::nullopt;
        }
        std::uint16_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = json_[at_++];
            value = static_cast<std::uint16_t>(value << 4);
            if (c >= '0' && c <= '9') {
                value = static_cast<std::uint16_t>(value | (c - '0'));
            } else if (c >= 'a' && c <= 'f') {
                value = static_cast<std::uint16_t>(value | (c - 'a' + 10));
            } else if (c >= 'A' && c <= 'F') {
                value = static_cast<std::uint16_t>(value | (c - 'A' + 10));
            } else {
                return std::nullopt;
            }
        }
        return value;
    }

    char peek() const { return at_ < json_.size() ? json_[at_] : '\0'; }
    bool consume(char c) {
        if (peek() != c || at_ >= json_.size()) {
            return false;
        }
        ++at_;
        return true;
    }
    void skipSpace() {
        while (at_ < json_.size() &&
               std::string_view(" \t\r\n").find(json_[at_]) != std::string_view::npos) {
            ++at_;
        }
    }

    std::string_view json_;
    std::size_t at_ = 0;
};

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
        } else {
            encodeList(std::get<std::vector<std::string>>(value), sink);
        }
    }
    sink("\n}\n");
}

std::string encodeJson(const DefaultsValues& values) {
    std::string out;
    encodeJson(values, {}, nullptr, [&](std::string_view piece) { out.append(piece); });
    return out;
}

std::optional<DefaultsValues> decodeJson(std::string_view json) {
    return Parser(json).document();
}

}  // namespace tavelo::platform
