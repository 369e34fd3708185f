// Transposition table: entry layout, mate-score conversion, replacement and clearing.
#include <cstring>

#include "search/transposition.h"
#include "tests/support.h"

namespace {

struct TableFixture : ::testing::Test {
    TransTable table;
    void SetUp() override { ASSERT_TRUE(table.resize(1, 1)); }
    // A second key that maps to the same slot as key.
    uint64_t sameSlot(uint64_t key) const { return key + table.entryCount; }
};

constexpr uint64_t Key = 0x9D39247E33776D41ULL;
constexpr Move CastleWord = 0x00C00FBC;

}  // namespace

TEST(TransTableSize, MegabytesGiveEntriesAndZeroIsRefused) {
    TransTable table;
    EXPECT_FALSE(table.clear(1)) << "clearing without an array must fail";
    ASSERT_TRUE(table.resize(1, 1));
    EXPECT_EQ(table.entryCount, 65536u);
    TransEntry* before = table.entries;
    table.store(Key, CastleWord, 17, 3, BoundExact, 0);
    for (int64_t mb : {int64_t(0), int64_t(-1), int64_t(1) << 48}) {  // 2^48 MB wraps to 0 bytes
        EXPECT_FALSE(table.resize(mb, 1)) << mb;
        EXPECT_EQ(table.entries, before);
        EXPECT_EQ(table.entryCount, 65536u);
        EXPECT_TRUE(table.probe(Key, 0).hit) << "a refused resize must leave the entries alone";
    }
    ASSERT_TRUE(table.resize(3, 2));
    EXPECT_EQ(table.entryCount, 3u * 65536u);
    EXPECT_FALSE(table.probe(Key, 0).hit);
}

TEST_F(TableFixture, DataWordLayout) {
    table.age = 3;
    table.store(Key, CastleWord, -5, 10, BoundLower, 0);
    const TransEntry& e = table.entries[Key % table.entryCount];
    // age 3 | bound 2 | move 0xC00FBC | depth 10 | score -5 + 65536
    EXPECT_EQ(e.data.load(), 0x3b003ef0280fffbULL);
    EXPECT_EQ(e.check.load(), Key ^ 0x3b003ef0280fffbULL);
}

TEST_F(TableFixture, FieldsRoundTrip) {
    struct Case {
        int score, depth;
        Move move;
        Bound bound;
    } cases[] = {
        {0, 0, 0, BoundUpper},
        {32717, 255, CastleWord, BoundExact},
        {-32717, 1, 0x00A5F3F1, BoundLower},
        {-1, 128, 0x00FFFFFF, BoundUpper},
        {22639 - 5, 128, 0, BoundLower},  // tablebase win: outside the mate band
        {5 - 22639, 7, 0, BoundUpper},
    };
    uint64_t key = Key;
    for (const Case& c : cases) {
        key += 0x1234567;
        table.store(key, c.move, c.score, c.depth, c.bound, 9);
        ProbeResult r = table.probe(key, 3);
        ASSERT_TRUE(r.hit);
        EXPECT_EQ(r.score, c.score);
        EXPECT_EQ(r.depth, c.depth);
        EXPECT_EQ(r.move, c.move);
        EXPECT_EQ(r.bound, c.bound);
    }
}

TEST_F(TableFixture, MateScoresAreStoredRelativeToTheNode) {
    // Mate at ply 7 from the root, found at ply 4: the entry says "mate in 3 plies from here".
    const int cases[][4] = {
        // score, store ply, stored raw score, read at ply 2
        {32767 - 7, 4, 32767 - 3, 32767 - 5},
        {-(32767 - 7), 4, -(32767 - 3), -(32767 - 5)},
        {32718, 0, 32718, 32718 - 2},
        {32717, 4, 32717, 32717},  // just below the band: never converted
    };
    uint64_t key = Key;
    for (const auto& c : cases) {
        ++key;
        table.store(key, 0, c[0], 5, BoundExact, c[1]);
        uint64_t data = table.entries[key % table.entryCount].data.load();
        EXPECT_EQ(int(data & 0x1FFFF) - 65536, c[2]) << c[0];
        EXPECT_EQ(table.probe(key, 2).score, c[3]) << c[0];
    }
}

TEST_F(TableFixture, ReplacementKeepsDeeperEntriesOfTheCurrentSearch) {
    table.store(Key, 1, 10, 10, BoundExact, 0);
    table.store(sameSlot(Key), 2, 20, 9, BoundExact, 0);
    EXPECT_TRUE(table.probe(Key, 0).hit) << "depth 9 must not replace depth 10";
    EXPECT_FALSE(table.probe(sameSlot(Key), 0).hit);

    table.store(sameSlot(Key), 3, 30, 10, BoundExact, 0);
    EXPECT_FALSE(table.probe(Key, 0).hit) << "equal depth replaces, whatever the key";
    EXPECT_EQ(table.probe(sameSlot(Key), 0).move, 3u);

    table.age = table.age + 1;  // the next go
    table.store(Key, 4, 40, 0, BoundUpper, 0);
    ProbeResult r = table.probe(Key, 0);
    EXPECT_TRUE(r.hit) << "an entry of an earlier search is replaced by any store";
    EXPECT_EQ(r.depth, 0);
}

TEST_F(TableFixture, AgeIsComparedWithTheFullCounter) {
    // The stored age keeps 8 bits; from 256 searches on, no entry looks current.
    table.age = 256;
    table.store(Key, 1, 0, 20, BoundExact, 0);
    table.store(sameSlot(Key), 2, 0, 1, BoundExact, 0);
    EXPECT_TRUE(table.probe(sameSlot(Key), 0).hit);
}

TEST_F(TableFixture, NegativeDepthIsStoredAsZero) {
    table.store(Key, 1, 0, -3, BoundExact, 0);
    EXPECT_EQ(table.probe(Key, 0).depth, 0);
    table.store(sameSlot(Key), 2, 0, 1, BoundExact, 0);
    EXPECT_TRUE(table.probe(sameSlot(Key), 0).hit) << "a shallow entry must not block depth 1";
}

TEST_F(TableFixture, ForeignAndTornEntriesMiss) {
    table.store(Key, 1, 0, 4, BoundExact, 0);
    EXPECT_FALSE(table.probe(sameSlot(Key), 0).hit);
    TransEntry& e = table.entries[Key % table.entryCount];
    e.data.store(e.data.load() ^ (uint64_t(1) << 40));  // half of another writer's entry
    EXPECT_FALSE(table.probe(Key, 0).hit);
}

TEST_F(TableFixture, ClearZeroesEveryByteWhateverTheThreadCount) {
    // 1048576 bytes do not split evenly over 3 or 7 threads; the remainder must be zeroed too.
    for (int threads : {1, 2, 3, 7, 16}) {
        std::memset(static_cast<void*>(table.entries), 0xA5, table.entryCount * 16);
        ASSERT_TRUE(table.clear(threads));
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(table.entries);
        uint64_t nonZero = 0;
        for (uint64_t i = 0; i < table.entryCount * 16; ++i)
            nonZero += bytes[i] != 0;
        EXPECT_EQ(nonZero, 0u) << threads << " threads";
        EXPECT_FALSE(table.probe(Key, 0).hit);
        EXPECT_TRUE(table.probe(0, 0).hit) << "a zero entry matches only the key 0";
    }
}
