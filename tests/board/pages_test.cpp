// Page blocks for the per-thread tables: zeroPages clears exactly the bytes it is given,
// handing whole pages back and writing the partial ends.
#include <cstdint>

#include "board/pages.h"
#include "platform/memory.h"
#include "tests/support.h"

namespace {

TEST(Pages, ZeroPagesClearsExactlyItsRange) {
    const size_t page = systemPageSize();
    const size_t blockBytes = 6 * page;
    // [begin, begin + length) inside a block of six pages.
    const struct {
        size_t begin, length;
    } cases[] = {
        {0, 0},                    // nothing
        {5, 17},                   // inside one page
        {page - 3, 6},             // across one page boundary, no whole page
        {0, page},                 // exactly one page
        {page, 3 * page},          // whole pages only
        {7, 2 * page + 100},       // partial, whole, partial
        {page - 1, 3 * page + 2},  // one byte before and after whole pages
        {3, 6 * page - 3},         // up to the block's end
        {2 * page + 9, page - 9},  // a partial page that ends on a boundary
    };
    auto* block = static_cast<uint8_t*>(allocatePages(blockBytes));
    ASSERT_NE(block, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.begin) + " + " + std::to_string(c.length));
        for (size_t i = 0; i < blockBytes; ++i)
            block[i] = uint8_t(i % 251 + 1);  // never zero
        zeroPages(block + c.begin, c.length);
        size_t wrong = 0;
        for (size_t i = 0; i < blockBytes; ++i) {
            const bool inside = i >= c.begin && i < c.begin + c.length;
            wrong += block[i] != (inside ? 0 : uint8_t(i % 251 + 1));
        }
        EXPECT_EQ(wrong, 0u);
    }
    releasePages(block, blockBytes);
}

TEST(Pages, HugePageBlocksAreAlignedAndZero) {
    // Sizes below, at and above one huge page, and one that is not a whole number of pages.
    for (size_t bytes : {size_t(1) << 20, HUGE_PAGE_BYTES, 3 * HUGE_PAGE_BYTES + 4096, size_t(5)}) {
        SCOPED_TRACE(bytes);
        auto* block = static_cast<uint8_t*>(allocateHugePages(bytes));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(uintptr_t(block) % HUGE_PAGE_BYTES, 0u) << "starts on a huge-page boundary";
        size_t nonZero = 0;
        for (size_t i = 0; i < bytes; i += 512)
            nonZero += block[i] != 0;
        EXPECT_EQ(nonZero + block[bytes - 1], 0u);
        block[0] = block[bytes - 1] = 1;  // the whole range is writable
        zeroPages(block, bytes);
        EXPECT_EQ(block[0] + block[bytes - 1], 0);
        releaseHugePages(block, bytes);
    }
    EXPECT_EQ(allocateHugePages(0), nullptr);
    EXPECT_EQ(allocateHugePages(SIZE_MAX), nullptr) << "a size no mapping can have";
}

}  // namespace
