#pragma once

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tavelo::platform {

// A member of any other shape (a number, an object, a list holding more than strings), kept as
// its JSON text so that writing the file again keeps it.
struct OtherJson {
    std::string json;
    bool operator==(const OtherJson&) const = default;
};

// The defaults file's content: a JSON object whose values are strings or lists of strings, so
// the two stay distinguishable, e.g. {"clipHistory": ["newest", "older"], "panelOrigin": "{1, 2}"}.
using DefaultsValue = std::variant<std::string, std::vector<std::string>, OtherJson>;
using DefaultsValues = std::map<std::string, DefaultsValue, std::less<>>;

// Writes the values as JSON through `sink`, in pieces, UTF-8 kept as it is; `extraList`, when
// given, is written under `extraKey` as if it were one of the values.
void encodeJson(const DefaultsValues& values, std::string_view extraKey,
                const std::vector<std::string>* extraList,
                const std::function<void(std::string_view)>& sink);
std::string encodeJson(const DefaultsValues& values);

// The deepest nesting a file may have; ours has two levels.
inline constexpr std::size_t kMaxJsonDepth = 64;

// Bytes to decode, followed by room the parser may read ahead into: a copy in memory, or a
// file mapped as it is in the page cache, which costs no memory of the process's own (a long
// history is read at every start).
class JsonBuffer {
public:
    static JsonBuffer copyOf(std::string_view text);
    // None when the file cannot be mapped; `error` then tells why.
    static std::optional<JsonBuffer> mapFile(int fd, int& error);

    JsonBuffer(JsonBuffer&& other) noexcept;
    JsonBuffer& operator=(JsonBuffer&&) = delete;
    ~JsonBuffer();

    std::string_view text() const { return {data_, length_}; }

private:
    JsonBuffer(char* data, std::size_t length, std::size_t mapped)
        : data_(data), length_(length), mapped_(mapped) {}

    char* data_;
    std::size_t length_;
    std::size_t mapped_;  // the mapping's length; 0 for a copy in the heap
};

struct DecodeResult {
    std::optional<DefaultsValues> values;
    std::string problem;  // why there are none, for the log
};

// Reads one JSON object, valid UTF-8, nested at most kMaxJsonDepth deep.
DecodeResult decodeJson(const JsonBuffer& json);
DecodeResult decodeJson(std::string_view json);

// The general reader alone, without the shortcut decodeJson takes for the shape this program
// writes; both must give the same answer for every text (the fuzzer compares them).
DecodeResult decodeJsonGenerally(std::string_view json);

}  // namespace tavelo::platform
