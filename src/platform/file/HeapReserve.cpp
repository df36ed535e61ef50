/*
 * Grows the heap in pieces, has the kernel populate their whole pages at once, then frees them so
 * that later allocations land on memory already present. The malloc settings it changes hold for
 * the whole process, and the destructor resets them to the constants below, so the first of two
 * overlapping instances to end would undo them for both.
 */
#include "platform/file/HeapReserve.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace tavelo::platform {
namespace {

// glibc's defaults, restored afterwards.
constexpr int kDefaultMmapThreshold = 128 * 1024;
constexpr int kDefaultTrimThreshold = 128 * 1024;
// glibc keeps no larger block in its heap.
constexpr std::size_t kLargestHeapBlock = 32u << 20;

}  // namespace

HeapReserve::HeapReserve(std::size_t bytes, std::size_t largestBlock) {
    if (bytes == 0 || largestBlock > kLargestHeapBlock) {
        return;
    }
    ::mallopt(M_MMAP_THRESHOLD,
              static_cast<int>(std::max<std::size_t>(largestBlock + 4096, kDefaultMmapThreshold)));
    ::mallopt(M_TRIM_THRESHOLD, INT32_MAX);
    // Grown in pieces the heap takes, readied, and given back to the heap's free top.
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    std::vector<void*> pieces;
    for (std::size_t grown = 0; grown < bytes; grown += kLargestHeapBlock / 2) {
        // The extra page makes up for the partial pages cut off below: with 4096-byte pages, a
        // piece at 0x1010 is readied only from 0x2000.
        const std::size_t size = std::min(kLargestHeapBlock / 2, bytes - grown + page);
        void* piece = ::malloc(size);
        if (piece == nullptr) {
            break;
        }
        pieces.push_back(piece);
        const auto start = (reinterpret_cast<std::uintptr_t>(piece) + page - 1) & ~(page - 1);
        const auto end = (reinterpret_cast<std::uintptr_t>(piece) + size) & ~(page - 1);
        if (end > start) {
            ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
            ::madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
        }
    }
    // Freed last to first, so each piece borders the heap's free top and merges into it.
    for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) {
        ::free(*it);
    }
}

HeapReserve::~HeapReserve() {
    ::mallopt(M_MMAP_THRESHOLD, kDefaultMmapThreshold);
    ::mallopt(M_TRIM_THRESHOLD, kDefaultTrimThreshold);
}

}  // namespace tavelo::platform
