// Registration of table files: counts, hash slots, directory lists and release.
#include "tablebase/registry.h"
#include "tablebase/format.h"
#include "tablebase/probe.h"
#include "tests/tablebase/tb_support.h"

namespace {

int usedSlots(uint64_t key) {
    int n = 0;
    for (auto& bucket : tbHash)
        for (TbHashSlot& slot : bucket)
            n += slot.key.load() == key;
    return n;
}

int allUsedSlots() {
    int n = 0;
    for (auto& bucket : tbHash)
        for (TbHashSlot& slot : bucket)
            n += slot.key.load() != 0;
    return n;
}

uint64_t keyOfName(const std::string& name, bool swapped) {
    TbMaterial m;
    EXPECT_TRUE(materialFromName(name, m)) << name;
    return materialKeyOfCounts(m.count, swapped);
}

}  // namespace

TEST(TablebaseRegistry, TwoTablesGiveTwoEntriesAndTheirHashSlots) {
    REQUIRE_TABLES(dir);
    TempDir tmp;
    tmp.link(dir + "/KQvK.rtbw", "KQvK.rtbw");
    tmp.link(dir + "/KRvKR.rtbw", "KRvKR.rtbw");
    EXPECT_EQ(initQuietly(tmp.path), "Found 2 tablebases.\n");
    EXPECT_EQ(tbMaxPieces, 4);
    EXPECT_EQ(pieceEntryCount, 1 + 1);
    EXPECT_EQ(pawnEntryCount, 0);
    // KRvKR is its own colour swap: one slot. KQvK has a key for each colour.
    EXPECT_EQ(usedSlots(keyOfName("KRvKR", false)), 1);
    EXPECT_EQ(usedSlots(keyOfName("KQvK", false)), 1);
    EXPECT_EQ(usedSlots(keyOfName("KQvK", true)), 1);
    EXPECT_EQ(allUsedSlots(), 3);

    // The same directory again gives the same count.
    EXPECT_EQ(initQuietly(tmp.path), "Found 2 tablebases.\n");
}

TEST(TablebaseRegistry, TheWholeReferenceSetRegisters) {
    REQUIRE_TABLES(dir);
    EXPECT_EQ(initQuietly(dir), "Found 51 tablebases.\n");
    EXPECT_EQ(tbMaxPieces, 5);
}

TEST(TablebaseRegistry, EmptyPathReleasesEverythingAndPrintsNothing) {
    REQUIRE_TABLES(dir);
    for (const char* empty : {"<empty>", ""}) {
        SCOPED_TRACE(empty);
        initQuietly(dir);
        int success = 0;
        TbPosition kqk = recordOf("8/8/8/8/8/2k5/8/K6Q w - - 0 1");
        probeWdl(kqk, success);  // loads a table, so there is something to release
        ASSERT_EQ(success, 1);
        EXPECT_EQ(initQuietly(empty), "");
        EXPECT_EQ(tbMaxPieces, 0);
        EXPECT_EQ(pieceEntryCount + pawnEntryCount, 0);
        EXPECT_EQ(allUsedSlots(), 0);
        EXPECT_EQ(tbRootMoveOfFen("8/8/8/8/8/2k5/8/K6Q w - - 0 1"), 0u);
        probeWdl(kqk, success);
        EXPECT_EQ(success, 0);
    }
}

TEST(TablebaseRegistry, DirectoryListIsSearchedInOrderSkippingEmptyNames) {
    REQUIRE_TABLES(dir);
    // `broken` holds a damaged KQvK that fails to load; `good` holds the real one and KRvK.
    TempDir broken, good;
    std::vector<uint8_t> bytes = readBytes(dir + "/KQvK.rtbw");
    bytes.resize(bytes.size() / 2);
    writeBytes(broken.file("KQvK.rtbw"), bytes);
    good.link(dir + "/KQvK.rtbw", "KQvK.rtbw");
    good.link(dir + "/KRvK.rtbw", "KRvK.rtbw");
    TbPosition kqk = recordOf("8/8/8/8/8/2k5/8/K6Q w - - 0 1");

    EXPECT_EQ(initQuietly(good.path + ";;" + broken.path + ";"), "Found 2 tablebases.\n");
    EXPECT_EQ(tbPaths, (std::vector<std::string>{good.path, broken.path}));
    int success = 0;
    EXPECT_EQ(probeWdl(kqk, success), 2);
    EXPECT_EQ(success, 1);

    EXPECT_EQ(initQuietly(";" + broken.path + ";;" + good.path), "Found 2 tablebases.\n");
    testing::internal::CaptureStderr();
    probeWdl(kqk, success);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Corrupted table.\n");
    EXPECT_EQ(success, 0);
}

TEST(TablebaseRegistry, EveryOfferedNameFitsTheRegistry) {
    // A directory holding a file under every one of the 510 names: the entry arrays and the
    // hash buckets hold them all, so no directory can overflow them.
    REQUIRE_TABLES(dir);
    TempDir tmp;
    const char letters[] = "QRBNP";
    std::vector<std::string> sides;  // every side of one to four pieces besides the king
    for (int a = 0; a < 5; a++) {
        sides.push_back(std::string("K") + letters[a]);
        for (int b = a; b < 5; b++) {
            sides.push_back(std::string("K") + letters[a] + letters[b]);
            for (int c = b; c < 5; c++) {
                sides.push_back(std::string("K") + letters[a] + letters[b] + letters[c]);
                for (int d = c; d < 5; d++)
                    sides.push_back(std::string("K") + letters[a] + letters[b] + letters[c] +
                                    letters[d]);
            }
        }
    }
    sides.push_back("K");
    int made = 0;
    for (const std::string& own : sides)
        for (const std::string& other : sides) {
            const std::string name = own + "v" + other;
            TbMaterial m;
            if (!materialFromName(name, m) || m.pieceTotal > 6) continue;
            tmp.link(dir + "/KQvK.rtbw", name + ".rtbw");
            made++;
        }
    ASSERT_GT(made, 510);  // more than are offered: both orders of the sides are there
    EXPECT_EQ(initQuietly(tmp.path), "Found 510 tablebases.\n");
    EXPECT_EQ(tbMaxPieces, 6);
}

TEST(TablebaseRegistry, MaterialOfNames) {
    struct Case {
        const char* name;
        int pieces, symmetric, hasPawns, encType, pawns0, pawns1;
    };
    const Case cases[] = {
        {"KQvK", 3, 0, 0, 0, 0, 0},   {"KRvKR", 4, 1, 0, 0, 0, 0},
        {"KBBBvK", 5, 0, 0, 2, 0, 0}, {"KNNvKB", 5, 0, 0, 0, 0, 0},
        {"KQvKP", 4, 0, 1, 0, 1, 0},  // the pawns lead although the queen side is named first
        {"KPvKP", 4, 1, 1, 0, 1, 1},  {"KRPvKR", 5, 0, 1, 0, 1, 0},
        {"KPPvKP", 5, 0, 1, 0, 1, 2},  // the side with fewer pawns leads
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TbMaterial m;
        ASSERT_TRUE(materialFromName(c.name, m));
        EXPECT_EQ(m.pieceTotal, c.pieces);
        EXPECT_EQ(m.symmetric, c.symmetric);
        EXPECT_EQ(m.hasPawns, c.hasPawns);
        if (!c.hasPawns) {
            EXPECT_EQ(m.encType, c.encType);
        }
        EXPECT_EQ(m.pawns[0], c.pawns0);
        EXPECT_EQ(m.pawns[1], c.pawns1);
    }
    TbMaterial m;
    for (const char* bad : {"KQK", "QvK", "KvKvK", "KXvK", "KQQQQQvK"})
        EXPECT_FALSE(materialFromName(bad, m)) << bad;
}

TEST(TablebaseRegistry, MaterialKeysOfRecordsAndNamesAgree) {
    // Two bare kings have key 0; a record keys like its name with White first.
    TbPosition kk = recordOf("8/8/8/8/8/2k5/8/K7 w - - 0 1");
    EXPECT_EQ(materialKey(kk, false), 0u);
    TbPosition krpkr = recordOf("8/8/8/8/2r5/2k5/4P3/1K1R4 w - - 0 1");
    EXPECT_EQ(materialKey(krpkr, false), keyOfName("KRPvKR", false));
    EXPECT_EQ(materialKey(krpkr, true), keyOfName("KRPvKR", true));
    TbPosition krkrp = recordOf("8/8/8/8/2R5/2K5/4p3/1k1r4 w - - 0 1");
    EXPECT_EQ(materialKey(krkrp, false), keyOfName("KRPvKR", true));
    EXPECT_NE(keyOfName("KRPvKR", false), keyOfName("KRPvKR", true));
}
