// Anonymous private mappings: the kernel hands out zero pages on first touch, so a table
// that is never written costs no memory, and munmap returns it whatever the allocator's
// thresholds would have done.
#include "board/pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace {

uintptr_t pageSize() {
    static const uintptr_t size = uintptr_t(sysconf(_SC_PAGESIZE));
    return size;
}

}  // namespace

void* allocatePages(size_t bytes) {
    void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return block == MAP_FAILED ? nullptr : block;
}

void releasePages(void* block, size_t bytes) {
    if (block) munmap(block, bytes);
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
