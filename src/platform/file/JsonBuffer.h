// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace tavelo::platform {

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

}  // namespace tavelo::platform
