// Anonymous private mappings: the kernel hands out zero pages on first touch, so a table
// that is never written costs no memory, and munmap returns it whatever the allocator's
// thresholds would have done.
#include "board/pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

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

uintptr_t pageSize() {
    static const uintptr_t size = uintptr_t(sysconf(_SC_PAGESIZE));
    return size;
}

}  // namespace

void* allocatePages(size_t bytes) {
    void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) return nullptr;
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
    munmap(block, bytes);
}

void zeroPages(void* begin, size_t bytes) {
    const uintptr_t start = uintptr_t(begin), end = start + bytes;
    const uintptr_t first = (start + pageSize() - 1) & ~(pageSize() - 1);
    const uintptr_t last = end & ~(pageSize() - 1);
    if (first >= last) {
        std::memset(begin, 0, bytes);
        return;
    }
    std::memset(begin, 0, first - start);
    // Dropped pages of a private anonymous mapping read as zero again; should the kernel
    // refuse, writing the zeros does the same.
    if (madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED) != 0)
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
    const size_t size = roundToHugePages(bytes);
    // Map one huge page more than needed, then give back what lies before the first boundary
    // and after the block; only address space is spent on the slack, never memory.
    void* mapped = mmap(nullptr, size + HUGE_PAGE_BYTES, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    const uintptr_t start = uintptr_t(mapped);
    const uintptr_t aligned = (start + HUGE_PAGE_BYTES - 1) & ~uintptr_t(HUGE_PAGE_BYTES - 1);
    if (aligned > start) munmap(mapped, aligned - start);
    const uintptr_t tail = start + size + HUGE_PAGE_BYTES - (aligned + size);
    if (tail > 0) munmap(reinterpret_cast<void*>(aligned + size), tail);
    void* block = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
    // A kernel without transparent huge pages, or with them switched off, refuses: the
    // ordinary pages serve as well, only with more address translation misses.
    madvise(block, size, MADV_HUGEPAGE);
#endif
    // The tables hold no pointers, so the leak checker need not search them.
    return block;
}

void releaseHugePages(void* block, size_t bytes) {
    if (!block) return;
    munmap(block, roundToHugePages(bytes));
}
