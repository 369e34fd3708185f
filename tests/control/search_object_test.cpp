// A new search object: idle, zeroed tables, and its late-move reduction table.
#include <cstring>
#include <memory>

#include "control/search.h"
#include "control/threads.h"
#include "tests/support.h"

namespace {

// Pins down the state a search object has right after construction and what clearing its ordering
// tables resets. Each test builds its own object on the heap and reads its public fields directly,
// so no search runs and no state passes between tests. Tables are compared byte by byte through
// one helper, while the reduction table, which holds computed values, is checked against sample
// entries.
template <typename T, size_t N>
bool allZero(const T (&a)[N]) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(a);
    // The parameter is a reference to the array, so sizeof gives its full size in bytes. For a
    // table of several dimensions T is itself an array, and the one flat loop still covers every
    // element.
    for (size_t i = 0; i < sizeof a; ++i)
        if (p[i]) return false;
    return true;
}

TEST(SearchObject, ReductionTable) {
    auto s = std::make_unique<Search>();
    struct Case {
        int i, j, value;
    };
    const Case cases[] = {{1, 1, 0},   {1, 63, 0},  {63, 1, 0},  {2, 2, 0},  {3, 3, 1},
                          {10, 10, 3}, {63, 63, 8}, {0, 10, 0},  {10, 0, 0}, {0, 0, 0},
                          {2, 63, 2},  {20, 5, 2},  {63, 32, 7}, {5, 5, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(s->reductionTable[c.i][c.j], c.value) << c.i << "," << c.j;
    // Index 0 on either side gives no reduction, whatever the other index is; the samples above
    // try only a few such pairs.
    for (int k = 0; k < 64; ++k) {
        EXPECT_EQ(s->reductionTable[0][k], 0);
        EXPECT_EQ(s->reductionTable[k][0], 0);
    }
}

TEST(SearchObject, ConstructedIdleAndZeroed) {
    // Dirty the heap first so that zero tables cannot come from fresh pages by luck.
    {
        auto dirty = std::make_unique<Search>();
        std::memset(dirty->history, 0x5A, sizeof dirty->history);
        std::memset(dirty->counterMoveHistory, 0x5A, sizeof dirty->counterMoveHistory);
        std::memset(dirty->pv, 0x5A, sizeof dirty->pv);
    }
    // Allocated after the inner block has freed the dirtied object, so the allocator may hand back
    // the same memory. With both alive at once, that reuse could not happen.
    auto s = std::make_unique<Search>();
    EXPECT_EQ(s->nodes.load(), 0u);
    EXPECT_EQ(s->tbHits.load(), 0u);
    EXPECT_EQ(s->checkCounter, 1023u);
    EXPECT_EQ(s->flags.load(), 0);
    EXPECT_FALSE(s->searchRequest.load());
    EXPECT_EQ(s->skillLevel.load(), 20);
    EXPECT_EQ(s->probeDepth, 0);
    EXPECT_EQ(s->helpers, nullptr);  // a plain search object has no pool: it is a worker's
    EXPECT_FALSE(s->isMain);
    EXPECT_NE(s->attackMaps, nullptr);
    EXPECT_EQ(s->bestMove, 0u);
    EXPECT_TRUE(allZero(s->pv));
    EXPECT_TRUE(allZero(s->pvLength));
    EXPECT_TRUE(allZero(s->killers));
    EXPECT_TRUE(allZero(s->history));
    EXPECT_TRUE(allZero(s->moveStack));
    EXPECT_TRUE(allZero(s->pieceStack));
    EXPECT_TRUE(allZero(s->evalStack));
    EXPECT_TRUE(allZero(s->counterMoveHistory));
    EXPECT_TRUE(allZero(s->followUpHistory));
    // ASSERT ends the test at the first bad entry, where EXPECT would report every one.
    for (const MoveList& list : s->moveLists)
        ASSERT_EQ(list.count, 0u);
    for (int i = 0; i < PAWN_TABLE_SIZE; ++i)
        ASSERT_EQ(s->position.pawnTable[i].entryKey, 0u);
    EXPECT_EQ(s->limits.softLimit, 1000u);
    EXPECT_EQ(s->limits.hardLimit, 1000u);
}

TEST(SearchObject, MainObjectOwnsAnIdlePool) {
    auto s = std::make_unique<MainSearch>();
    EXPECT_EQ(s->threads.workers.count, 0u);
    EXPECT_FALSE(s->threads.ownerThread.joinable());
    // Compares addresses: the pool must refer to this very object, not to a copy.
    EXPECT_EQ(&s->threads.owner, s.get());
    EXPECT_EQ(s->helpers, &s->threads.workers);  // its searches wake the pool's workers
    EXPECT_FALSE(s->chess960);
    EXPECT_EQ(s->moveOverhead, 0u);
}

TEST(SearchObject, ClearOrderingTables) {
    auto s = std::make_unique<Search>();
    // A new object is already zero, so each table first gets a nonzero entry; without these writes
    // the checks below would pass even if the call did nothing.
    s->killers[3][1] = 77;
    s->history[1][2][3] = 500;
    s->moveStack[9] = 12;
    s->pieceStack[9] = 4;
    s->evalStack[9] = -30;
    s->pvLength[2] = 5;
    s->counterMoveHistory[4][10][5][20] = 9;
    s->followUpHistory[13][63][2][0] = -9;
    // The constructor already puts 3 here; writing it again keeps this test independent of the
    // computed value.
    s->reductionTable[10][10] = 3;
    s->clearOrderingTables();
    EXPECT_TRUE(allZero(s->killers));
    EXPECT_TRUE(allZero(s->history));
    EXPECT_TRUE(allZero(s->moveStack));
    EXPECT_TRUE(allZero(s->pieceStack));
    EXPECT_TRUE(allZero(s->evalStack));
    EXPECT_TRUE(allZero(s->pvLength));
    EXPECT_TRUE(allZero(s->counterMoveHistory));
    EXPECT_TRUE(allZero(s->followUpHistory));
    EXPECT_EQ(s->reductionTable[10][10], 3);  // not an ordering table
}

}  // namespace
