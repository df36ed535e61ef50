/*
 * Turns the map of defaults into JSON text and back. Writing pushes small pieces to a callback, so
 * no whole document is built unless the caller gathers one. Reading starts from a JsonBuffer,
 * whose zeroed tail lets simdjson read past the text; decode checks the UTF-8, tries the narrow
 * OwnShapeReader, and on a refusal starts over with simdjson on the same bytes. A refusal
 * therefore costs time but not the answer, and the two readers have to agree on every text the
 * narrow one accepts.
 */
#include "platform/file/JsonValues.h"

#include <cstdint>
#include <cstring>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <simdjson.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace tavelo::platform {
namespace {

// Whether any of the eight bytes is a control character, a quote or a backslash: the bytes JSON
// strings must escape. Long texts rarely hold one, so they are scanned a word at a time.
bool wordNeedsEscape(const char* bytes) {
    constexpr std::uint64_t kOnes = 0x0101010101010101;
    constexpr std::uint64_t kHighs = 0x8080808080808080;
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    // Leaves a high bit set when a byte is zero: 0x00 - 0x01 wraps to 0xFF, and ~0x00 keeps its
    // top bit. A borrow may also mark the byte above a zero one, which does no harm because only
    // zero or nonzero is asked. The XOR below turns a searched character into such a zero byte.
    const auto hasZero = [](std::uint64_t x) { return (x - kOnes) & ~x & kHighs; };
    // A byte under 0x20 wraps and gains its high bit: 0x0A - 0x20 is 0xEA. Masking with ~word
    // drops bytes of 0x80 and above, so 0xC3 from a UTF-8 sequence does not count as a control
    // character.
    const std::uint64_t control = (word - kOnes * 0x20) & ~word & kHighs;
    return (control | hasZero(word ^ (kOnes * '"')) | hasZero(word ^ (kOnes * '\\'))) != 0;
}

// Hands unescaped stretches to the sink as views into `text` and breaks them only at a byte that
// needs escaping, so a text without one goes out in three calls: quote, text, quote.
void encodeString(std::string_view text, const std::function<void(std::string_view)>& sink) {
    static constexpr char kHex[] = "0123456789abcdef";
    sink("\"");
    std::size_t runStart = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A word that fails the test is not searched further: the code below looks at its first
        // byte, then this loop tries again one byte on. The last seven bytes or fewer are taken
        // singly, since a word is read only when it fits.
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

// Reads the shape this program writes, and only that: one object whose members are strings or
// lists of strings. Each string is built once, straight from the file's bytes, where the general
// parser would build it in a buffer of its own first and have it copied out (at every start, for
// a history of hundreds of megabytes). Anything else, valid or not, is left to the general
// parser: the answer is then none.
class OwnShapeReader {
public:
    explicit OwnShapeReader(std::string_view json)
        : at_(json.data()), end_(json.data() + json.size()) {}

    std::optional<DefaultsValues> read() {
        DefaultsValues values;
        skipSpace();
        if (!take('{')) {
            return std::nullopt;
        }
        skipSpace();
        if (!take('}')) {
            // A comma demands another member, so {"a": "b",} fails at the next key and is left to
            // the general parser, which reports it.
            do {
                skipSpace();
                std::string key;
                if (!string(key)) {
                    return std::nullopt;
                }
                skipSpace();
                if (!take(':')) {
                    return std::nullopt;
                }
                skipSpace();
                auto value = member();
                if (!value) {
                    return std::nullopt;
                }
                // The last value of a repeated key wins, as in decodeGenerally; otherwise the
                // answer would depend on which reader took the text.
                values.insert_or_assign(std::move(key), std::move(*value));
                skipSpace();
            } while (take(','));
            if (!take('}')) {
                return std::nullopt;
            }
        }
        skipSpace();
        if (at_ != end_) {
            return std::nullopt;
        }
        return values;
    }

private:
    std::optional<DefaultsValue> member() {
        if (peek('"')) {
            std::string text;
            return string(text) ? std::optional<DefaultsValue>(std::move(text)) : std::nullopt;
        }
        if (!take('[')) {
            return std::nullopt;
        }
        std::vector<std::string> list;
        skipSpace();
        if (take(']')) {
            return list;
        }
        do {
            skipSpace();
            if (!string(list.emplace_back())) {
                return std::nullopt;
            }
            skipSpace();
        } while (take(','));
        if (!take(']')) {
            return std::nullopt;
        }
        return list;
    }

    // A string whose end is found first, so that its text is made at its full size at once.
    bool string(std::string& out) {
        if (!take('"')) {
            return false;
        }
        const char* start = at_;
        bool escaped = false;
        while (true) {
            // Compares the remaining length instead of forming at_ + 8, which could point beyond
            // the buffer. Bytes above 0x7F pass as ordinary text because decode has already
            // validated the UTF-8.
            while (end_ - at_ >= 8 && !wordNeedsEscape(at_)) {
                at_ += 8;
            }
            if (at_ == end_) {
                return false;
            }
            const auto c = static_cast<unsigned char>(*at_);
            if (c == '"') {
                break;
            }
            if (c < 0x20) {
                return false;
            }
            if (c == '\\') {
                escaped = true;
                // The byte after a backslash is skipped with it, so the quote in \" does not end
                // the string. Requiring that byte also guarantees that unescape can read raw[slash
                // + 1]; whether the escape is a known one is decided there.
                if (end_ - at_ < 2) {
                    return false;
                }
                ++at_;
            }
            ++at_;
        }
        const std::string_view raw(start, static_cast<std::size_t>(at_ - start));
        ++at_;
        if (!escaped) {
            out.assign(raw);
            return true;
        }
        return unescape(raw, out);
    }

    static bool unescape(std::string_view raw, std::string& out) {
        out.reserve(raw.size());
        for (std::size_t i = 0; i < raw.size();) {
            const std::size_t slash = raw.find('\\', i);
            // When no backslash is left, slash is npos and the count is far too large; substr cuts
            // it to the end of the text.
            out.append(raw.substr(i, slash - i));
            if (slash == std::string_view::npos) {
                break;
            }
            const char kind = raw[slash + 1];
            i = slash + 2;
            switch (kind) {
                case '"':
                    out += '"';
                    continue;
                case '\\':
                    out += '\\';
                    continue;
                case '/':
                    out += '/';
                    continue;
                case 'b':
                    out += '\b';
                    continue;
                case 'f':
                    out += '\f';
                    continue;
                case 'n':
                    out += '\n';
                    continue;
                case 'r':
                    out += '\r';
                    continue;
                case 't':
                    out += '\t';
                    continue;
                case 'u':
                    break;
                default:
                    return false;
            }
            auto unit = hex4(raw, i);
            if (!unit) {
                return false;
            }
            // hex4 has shown that four digits exist, so i is at most raw.size() and the substr
            // below cannot throw.
            i += 4;
            char32_t c = *unit;
            if (c >= 0xD800 && c <= 0xDBFF) {
                // A lead surrogate must be followed by a trail one; a lone one is no text.
                if (raw.substr(i, 2) != "\\u") {
                    return false;
                }
                const auto trail = hex4(raw, i + 2);
                if (!trail || *trail < 0xDC00 || *trail > 0xDFFF) {
                    return false;
                }
                i += 6;
                c = 0x10000 + ((c - 0xD800) << 10) + (*trail - 0xDC00);
            } else if (c >= 0xDC00 && c <= 0xDFFF) {
                return false;
            }
            appendUtf8(out, c);
        }
        return true;
    }

    static std::optional<char32_t> hex4(std::string_view raw, std::size_t at) {
        if (at + 4 > raw.size()) {
            return std::nullopt;
        }
        char32_t value = 0;
        for (std::size_t k = at; k < at + 4; ++k) {
            const char c = raw[k];
            value <<= 4;
            if (c >= '0' && c <= '9') {
                value |= static_cast<char32_t>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                value |= static_cast<char32_t>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                value |= static_cast<char32_t>(c - 'A' + 10);
            } else {
                return std::nullopt;
            }
        }
        return value;
    }

    // Writes one to four bytes by the size of c; unescape has ruled out surrogates, which have no
    // UTF-8 form. For 0xE9 the two-byte branch gives 0xC0 | 3 and 0x80 | 0x29, that is C3 A9.
    static void appendUtf8(std::string& out, char32_t c) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }

    void skipSpace() {
        while (at_ != end_ && (*at_ == ' ' || *at_ == '\n' || *at_ == '\t' || *at_ == '\r')) {
            ++at_;
        }
    }
    bool peek(char c) const { return at_ != end_ && *at_ == c; }
    bool take(char c) {
        if (!peek(c)) {
            return false;
        }
        ++at_;
        return true;
    }

    const char* at_;
    const char* end_;
};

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
            // One item of another kind makes the whole array OtherJson: ["a", 1] is kept as its
            // text, not as a list holding just "a".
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

DecodeResult decodeGenerally(simdjson::padded_string_view json) {
    // Owns the memory that the object and its elements refer to, so it has to outlive the loop
    // below; valueOf copies the text out, which lets the result outlive the parser.
    simdjson::dom::parser parser;
    // Sets the depth limit as well as the capacity, so deeper nesting ends as DEPTH_ERROR.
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

DecodeResult decode(simdjson::padded_string_view json) {
    // OwnShapeReader copies bytes above 0x7F unchecked, so this has to come first. An empty text
    // passes here, is refused for want of a brace, and gets its message from decodeGenerally.
    if (!simdjson::validate_utf8(json.data(), json.size())) {
        return {std::nullopt, describe(simdjson::UTF8_ERROR)};
    }
    if (auto values = OwnShapeReader(json).read()) {
        return {std::move(values), {}};
    }
    return decodeGenerally(json);
}

}  // namespace

// Writes `extraList` first, then the map in key order. The order in the file carries no meaning,
// since reading sorts the members into a map again.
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
        // The given list replaces the map's own value; writing both would repeat the key.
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

JsonBuffer JsonBuffer::copyOf(std::string_view text) {
    // simdjson may read beyond the text by up to its padding, so that room has to be allocated
    // too, and it is zeroed below.
    auto* data = new char[text.size() + simdjson::SIMDJSON_PADDING];
    std::copy(text.begin(), text.end(), data);
    std::fill_n(data + text.size(), simdjson::SIMDJSON_PADDING, '\0');
    return JsonBuffer(data, text.size(), 0);
}

// The descriptor stays the caller's and may be closed afterwards, since a mapping does not depend
// on it.
std::optional<JsonBuffer> JsonBuffer::mapFile(int fd, int& error) {
    struct stat status = {};
    if (::fstat(fd, &status) != 0) {
        error = errno;
        return std::nullopt;
    }
    if (!S_ISREG(status.st_mode)) {
        error = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
        return std::nullopt;
    }
    const auto length = static_cast<std::size_t>(status.st_size);
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    // Rounded up to whole pages: with 4096-byte pages and, say, 64 bytes of padding, a 4090-byte
    // file gets 8192. Even an empty file gets one page, so mapped_ stays above 0 and the
    // destructor unmaps instead of calling delete[].
    const std::size_t mapped = (length + simdjson::SIMDJSON_PADDING + page - 1) / page * page;
    // Room for the padding first (anonymous pages read as zeros), then the file over it: the
    // padding never lies past the file's end in a page of the file's own.
    void* room = ::mmap(nullptr, mapped, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (room == MAP_FAILED) {
        error = errno;
        return std::nullopt;
    }
    // An empty file skips this, as mmap refuses a length of 0, and keeps the zeroed room.
    // MAP_FIXED puts the file's pages in place of the first ones of that room.
    if (length > 0 && ::mmap(room, length, PROT_READ, MAP_PRIVATE | MAP_FIXED | MAP_POPULATE, fd,
                             0) == MAP_FAILED) {
        error = errno;
        ::munmap(room, mapped);
        return std::nullopt;
    }
    return JsonBuffer(static_cast<char*>(room), length, mapped);
}

// The null left in `other` keeps its destructor from releasing the memory a second time.
JsonBuffer::JsonBuffer(JsonBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), length_(other.length_), mapped_(other.mapped_) {}

JsonBuffer::~JsonBuffer() {
    if (data_ == nullptr) {
        return;
    }
    if (mapped_ > 0) {
        ::munmap(data_, mapped_);
    } else {
        delete[] data_;
    }
}

// The capacity given to simdjson includes the padding, which both makers of a JsonBuffer provide.
DecodeResult decodeJson(const JsonBuffer& json) {
    const auto text = json.text();
    return decode(simdjson::padded_string_view(text.data(), text.size(),
                                               text.size() + simdjson::SIMDJSON_PADDING));
}

DecodeResult decodeJson(std::string_view json) {
    return decodeJson(JsonBuffer::copyOf(json));
}

DecodeResult decodeJsonGenerally(std::string_view json) {
    // Named, so that it outlives `text`, which only views it.
    const auto buffer = JsonBuffer::copyOf(json);
    const auto text = buffer.text();
    return decodeGenerally(simdjson::padded_string_view(text.data(), text.size(),
                                                        text.size() + simdjson::SIMDJSON_PADDING));
}

}  // namespace tavelo::platform
