// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/file/JsonBuffer.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <simdjson.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace tavelo::platform {

// Holds the bytes the parser reads, either copied into the heap or mapped from a file, with zeros
// after them as padding. A mapped length of 0 marks a heap copy, and the destructor picks delete[]
// or munmap by it. A move hands the memory on and leaves null behind, so it is freed once.
JsonBuffer JsonBuffer::copyOf(std::string_view text) {
    auto* data = new char[text.size() + simdjson::SIMDJSON_PADDING];
    std::copy(text.begin(), text.end(), data);
    std::fill_n(data + text.size(), simdjson::SIMDJSON_PADDING, '\0');
    return JsonBuffer(data, text.size(), 0);
}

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
    // Rounded up to whole pages after adding the padding: with 4096-byte pages and 64 bytes of
    // padding, a length of 4090 maps 8192 bytes, as one page would leave only 6 after the text.
    const std::size_t mapped = (length + simdjson::SIMDJSON_PADDING + page - 1) / page * page;
    // Room for the padding first (anonymous pages read as zeros), then the file over it: the
    // padding never lies past the file's end in a page of the file's own.
    void* room = ::mmap(nullptr, mapped, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (room == MAP_FAILED) {
        error = errno;
        return std::nullopt;
    }
    // mmap refuses a length of 0, so an empty file keeps just the zero pages and gives an empty
    // text.
    if (length > 0 && ::mmap(room, length, PROT_READ, MAP_PRIVATE | MAP_FIXED | MAP_POPULATE, fd,
                             0) == MAP_FAILED) {
        // Saved before munmap, which may change errno.
        error = errno;
        ::munmap(room, mapped);
        return std::nullopt;
    }
    return JsonBuffer(static_cast<char*>(room), length, mapped);
}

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

}  // namespace tavelo::platform
