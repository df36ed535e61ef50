#pragma once

#include <cstddef>

namespace tavelo::platform {

// Readies memory for `bytes` of allocations about to be made in a row (the strings of a history
// being read), asking the system for it in one go instead of a page at a time as it is first
// written: on virtual machines whose host backs guest memory lazily, touching tens of megabytes
// of new memory a page at a time costs more than all the rest of a start. While it lives, the
// allocator keeps blocks up to `largestBlock` in its heap, where the readied memory is, and keeps
// the heap's free top instead of returning it. Best effort: where the system offers none of
// this, nothing changes.
class HeapReserve {
public:
    HeapReserve(std::size_t bytes, std::size_t largestBlock);
    ~HeapReserve();
    HeapReserve(const HeapReserve&) = delete;
    HeapReserve& operator=(const HeapReserve&) = delete;
};

}  // namespace tavelo::platform
