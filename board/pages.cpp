// Page blocks for the large tables, on top of the platform's page mappings.
#include "board/pages.h"

#include <cstdint>
#include <cstring>

#include "platform/memory.h"

// The leak checker looks for pointers only in the heap, stacks and globals; objects in these
// blocks own heap memory, so it must search the blocks too.
#if defined(__SANITIZE_ADDRESS__)
#define DRELVA_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DRELVA_LEAK_CHECK 1
#endif
#endif
#ifdef DRELVA_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

namespace {

size_t roundToPages(size_t bytes) {
    return (bytes + systemPageSize() - 1) & ~(systemPageSize() - 1);
}

}  // namespace

void* allocatePages(size_t bytes) {
    if (bytes == 0 || bytes > SIZE_MAX - systemPageSize()) return nullptr;
    void* block = mapPages(roundToPages(bytes));
    if (!block) return nullptr;
#ifdef DRELVA_LEAK_CHECK
    __lsan_register_root_region(block, bytes);
#endif
    return block;
}

void releasePages(void* block, size_t bytes) {
    if (!block) return;
#ifdef DRELVA_LEAK_CHECK
    __lsan_unregister_root_region(block, bytes);
#endif
    unmapPages(block, roundToPages(bytes));
}

void zeroPages(void* begin, size_t bytes) {
    const uintptr_t page = systemPageSize();
    const uintptr_t start = uintptr_t(begin), end = start + bytes;
    const uintptr_t first = (start + page - 1) & ~(page - 1);
    const uintptr_t last = end & ~(page - 1);
    if (first >= last) {
        std::memset(begin, 0, bytes);
        return;
    }
    std::memset(begin, 0, first - start);
    // The whole pages go back to the system and read as zero again; should it refuse,
    // writing the zeros does the same.
    if (!dropPages(reinterpret_cast<void*>(first), last - first))
        std::memset(reinterpret_cast<void*>(first), 0, last - first);
    std::memset(reinterpret_cast<void*>(last), 0, end - last);
}

namespace {

size_t roundToHugePages(size_t bytes) {
    return (bytes + HUGE_PAGE_BYTES - 1) & ~(HUGE_PAGE_BYTES - 1);
}

}  // namespace

void* allocateHugePages(size_t bytes) {
    if (bytes == 0 || bytes > SIZE_MAX - 2 * HUGE_PAGE_BYTES) return nullptr;
    // The tables hold no pointers, so the leak checker need not search them.
    return mapAlignedPages(roundToHugePages(bytes), HUGE_PAGE_BYTES);
}

void releaseHugePages(void* block, size_t bytes) {
    if (!block) return;
    unmapPages(block, roundToHugePages(bytes));
}
