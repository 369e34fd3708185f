// Loading checks: every reference file loads, damaged copies are refused or stay inside their
// bytes, and the decoder's block walk on a small hand-made table. Run under AddressSanitizer to
// see the reads stay inside the copies.
#include <filesystem>

#include "tablebase/format.h"
#include "tablebase/probe.h"
#include "tablebase/registry.h"
#include "tests/tablebase/tb_support.h"

namespace {

// An entry or DTZ table of the named material, not registered anywhere.
struct LooseTables {
    TbEntry wdl;
    DtzEntry dtz;
    explicit LooseTables(const std::string& name) {
        buildIndexTables();
        EXPECT_TRUE(materialFromName(name, wdl.material)) << name;
        dtz.material = wdl.material;
    }
    bool parse(const std::vector<uint8_t>& bytes, bool isWdl) {
        return isWdl ? parseWdl(wdl, bytes.data(), bytes.size())
                     : parseDtz(dtz, bytes.data(), bytes.size());
    }
    // End offset of the last section the reader uses.
    size_t usedEnd(const uint8_t* data, bool isWdl) {
        size_t end = 0;
        for (int f = 0; f < 4; f++)
            for (int v = 0; v < (isWdl ? 2 : 1); v++) {
                const TableSection& s = isWdl ? wdl.sections[f][v] : dtz.sections[f];
                if (!s.present) continue;
                const TableDecoder& d = s.decoder;
                if (d.constant) continue;
                end = std::max(end, size_t(d.blockIndex - data) + 6 * d.indexEntries);
                end = std::max(end, size_t(d.sizeTable - data) + 2 * d.sizeEntries);
                end = std::max(end, size_t(d.blocks - data) + (d.realBlocks << d.blockSizeBits));
            }
        return end;
    }
    // Decodes a spread of indexes of every present section; returns how many answered.
    int decodeSample(bool isWdl, uint64_t samples = 257) {
        int answered = 0;
        for (int f = 0; f < 4; f++)
            for (int v = 0; v < (isWdl ? 2 : 1); v++) {
                const TableSection& s = isWdl ? wdl.sections[f][v] : dtz.sections[f];
                if (!s.present) continue;
                uint64_t step = s.layout.tableSize / samples + 1;
                for (uint64_t i = 0; i < s.layout.tableSize; i += step) {
                    int value = decodeValue(s.decoder, i);
                    EXPECT_GE(value, -1);
                    EXPECT_LE(value, 255);
                    answered += value >= 0;
                }
            }
        return answered;
    }
};

struct TableFile {
    std::string name;  // material
    bool isWdl;
    std::string fileName() const { return name + (isWdl ? ".rtbw" : ".rtbz"); }
};

const TableFile SmallFiles[] = {{"KQvK", true},   {"KQvK", false},  {"KRvK", true},
                                {"KPvK", true},   {"KPvK", false},  {"KBvKB", true},
                                {"KRvKR", false}, {"KPvKP", false}, {"KRvKP", true}};

}  // namespace

TEST(TablebaseFiles, EveryReferenceFileLoads) {
    REQUIRE_TABLES(dir);
    int files = 0;
    for (const auto& item : std::filesystem::directory_iterator(dir)) {
        std::string file = item.path().filename().string();
        std::string ext = item.path().extension().string();
        if (ext != ".rtbw" && ext != ".rtbz") continue;
        SCOPED_TRACE(file);
        LooseTables t(item.path().stem().string());
        std::vector<uint8_t> bytes = readBytes(item.path().string());
        ASSERT_TRUE(t.parse(bytes, ext == ".rtbw"));
        EXPECT_GT(t.decodeSample(ext == ".rtbw"), 0);
        if (file == "KQvK.rtbw") {  // both variants of the three-piece table
            EXPECT_EQ(t.wdl.sections[0][0].layout.tableSize, 31332u);
            EXPECT_EQ(t.wdl.sections[0][1].layout.tableSize, 31332u);
        }
        files++;
    }
    EXPECT_EQ(files, 102);
}

TEST(TablebaseFiles, TruncatedCopiesAreRefused) {
    REQUIRE_TABLES(dir);
    for (const TableFile& f : SmallFiles) {
        SCOPED_TRACE(f.fileName());
        std::vector<uint8_t> full = readBytes(dir + "/" + f.fileName());
        ASSERT_FALSE(full.empty());
        LooseTables t(f.name);
        // The files end in padding and a checksum the reader does not use; every cut before
        // the end of the last section takes part of a section away.
        ASSERT_TRUE(t.parse(full, f.isWdl));
        const size_t used = t.usedEnd(full.data(), f.isWdl);
        ASSERT_LT(used, full.size());
        std::vector<uint8_t> exact(full.begin(), full.begin() + std::ptrdiff_t(used));
        EXPECT_TRUE(t.parse(exact, f.isWdl));
        size_t step = used / 1500 + 1;
        for (size_t length = 0; length < used; length += step) {
            // An exact-size heap copy, so a read past its end is a sanitizer error.
            std::vector<uint8_t> cut(full.begin(), full.begin() + std::ptrdiff_t(length));
            EXPECT_FALSE(t.parse(cut, f.isWdl)) << "length " << length;
        }
    }
}

TEST(TablebaseFiles, ByteFlippedCopiesStayInsideTheirBytes) {
    REQUIRE_TABLES(dir);
    const TableFile files[] = {{"KQvK", true}, {"KQvK", false}, {"KRvK", true},
                               {"KPvK", true}, {"KPvK", false}, {"KRvKR", false}};
    for (const TableFile& f : files) {
        SCOPED_TRACE(f.fileName());
        std::vector<uint8_t> full = readBytes(dir + "/" + f.fileName());
        LooseTables t(f.name);
        int refused = 0, loaded = 0;
        // Every header byte, then a spread over the block data.
        size_t headerEnd = std::min<size_t>(full.size(), 160);
        for (size_t at = 0; at < full.size(); at += at < headerEnd ? 1 : full.size() / 200 + 1) {
            for (uint8_t mask : {uint8_t(0xFF), uint8_t(0x01)}) {
                std::vector<uint8_t> copy = full;
                copy[at] ^= mask;
                if (t.parse(copy, f.isWdl)) {
                    loaded++;
                    t.decodeSample(f.isWdl, 31);
                } else {
                    refused++;
                }
                if (at < 4) {
                    EXPECT_FALSE(t.parse(copy, f.isWdl)) << "magic byte " << at;
                }
            }
        }
        EXPECT_GT(refused, 0);
        EXPECT_GT(loaded, 0);  // flips inside compressed data change values, not the layout
    }
}

TEST(TablebaseFiles, DamagedTableIsReportedOnceAndNeverRetried) {
    REQUIRE_TABLES(dir);
    TempDir tmp;
    std::vector<uint8_t> bytes = readBytes(dir + "/KRvK.rtbw");
    bytes[20] ^= 0xFF;  // inside the first decoder header
    bytes.resize(bytes.size() - 7);
    writeBytes(tmp.file("KRvK.rtbw"), bytes);
    tmp.link(dir + "/KQvK.rtbw", "KQvK.rtbw");
    initQuietly(tmp.path);

    TbPosition krk = recordOf("8/8/8/8/8/2k5/8/K6R w - - 0 1");
    int success = 1;
    testing::internal::CaptureStderr();
    probeWdl(krk, success);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Corrupted table.\n");
    EXPECT_EQ(success, 0);
    testing::internal::CaptureStderr();
    probeWdl(krk, success);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(success, 0);
    // The other table of the directory is unaffected.
    EXPECT_EQ(probeWdl(recordOf("8/8/8/8/8/2k5/8/K6Q w - - 0 1"), success), 2);
    EXPECT_EQ(success, 1);
}

TEST(TablebaseFiles, FilesThatCannotBeMappedAreNotRegistered) {
    // An empty file, a directory or a pipe under a table's name: reported once when the path
    // is set, not counted, never probed; a usable file of the name in a later directory
    // serves instead.
    REQUIRE_TABLES(dir);
    // Each maker says whether this system can make the thing at all; the pipe comes last, so
    // that where there is none (Windows) the other cases have run when the test skips.
    const struct {
        const char* what;
        bool (*make)(const std::string& path);
    } cases[] = {
        {"empty file", [](const std::string& path) { return writeBytes(path, {}), true; }},
        {"directory",
         [](const std::string& path) { return std::filesystem::create_directory(path); }},
        {"pipe", [](const std::string& path) { return makeNamedPipe(path); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir bad, good;
        if (!c.make(bad.file("KQvK.rtbw")))
            GTEST_SKIP() << "cannot make a " << c.what << " here (Windows has no named pipes)";
        good.link(dir + "/KQvK.rtbw", "KQvK.rtbw");
        const std::string report = "Unusable table file " + bad.file("KQvK.rtbw") +
                                   ": empty, unreadable or not a regular file.\n";

        testing::internal::CaptureStderr();
        EXPECT_EQ(initQuietly(bad.path), "Found 0 tablebases.\n");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), report);
        EXPECT_EQ(tbMaxPieces, 0);

        testing::internal::CaptureStderr();
        EXPECT_EQ(initQuietly(bad.path + ";" + good.path), "Found 1 tablebases.\n");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), report);
        int success = 0;
        testing::internal::CaptureStderr();
        EXPECT_EQ(probeWdl(recordOf("8/8/8/8/8/2k5/8/K6Q w - - 0 1"), success), 2);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(success, 1);
    }
}

TEST(TablebaseFiles, FileEmptiedAfterRegistrationIsReportedOnceAndNotUsed) {
    REQUIRE_TABLES(dir);
    TempDir tmp;
    writeBytes(tmp.file("KQvK.rtbw"), readBytes(dir + "/KQvK.rtbw"));
    writeBytes(tmp.file("KQvK.rtbz"), {});  // a DTZ file is first opened by its probe
    tmp.link(dir + "/KRvK.rtbw", "KRvK.rtbw");
    EXPECT_EQ(initQuietly(tmp.path), "Found 2 tablebases.\n");
    writeBytes(tmp.file("KQvK.rtbw"), {});
    const std::string report = ": empty, unreadable or not a regular file.\n";

    TbPosition kqk = recordOf("8/8/8/8/8/2k5/8/K6Q w - - 0 1");
    int success = 1;
    for (int attempt = 0; attempt < 2; attempt++) {
        testing::internal::CaptureStderr();
        probeWdl(kqk, success);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  attempt == 0 ? "Unusable table file " + tmp.file("KQvK.rtbw") + report : "");
        EXPECT_EQ(success, 0);
    }
    // The other table of the directory is unaffected.
    EXPECT_EQ(probeWdl(recordOf("8/8/8/8/8/2k5/8/K6R w - - 0 1"), success), 2);
    EXPECT_EQ(success, 1);

    // An empty DTZ file beside a good WDL file fails the DTZ probe alone, reported once even
    // when the cache has long forgotten it.
    writeBytes(tmp.file("KQvK.rtbw"), readBytes(dir + "/KQvK.rtbw"));
    EXPECT_EQ(initQuietly(tmp.path), "Found 2 tablebases.\n");
    EXPECT_EQ(probeWdl(kqk, success), 2);
    for (int attempt = 0; attempt < 2; attempt++) {
        testing::internal::CaptureStderr();
        probeDtz(kqk, success);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  attempt == 0 ? "Unusable table file " + tmp.file("KQvK.rtbz") + report : "");
        EXPECT_EQ(success, 0);
        // As if the cache had been filled with other tables since.
        for (DtzCacheSlot& slot : dtzCache) {
            releaseDtz(slot.entry);
            slot = DtzCacheSlot{};
        }
    }
    EXPECT_EQ(probeWdl(kqk, success), 2);
    EXPECT_EQ(success, 1);
}

namespace {

// A hand-made section: one-bit codes for two leaf symbols (values 7 and 9), two real blocks of
// 256 values and one extra size entry, indexBits 10, one block-index entry naming block 1.
struct TinyTable {
    std::vector<uint8_t> bytes;
    TableDecoder d;
    SectionSizes sizes;
    size_t headerEnd = 0;

    explicit TinyTable(int symbolCount) {
        bytes = {0x00, 5, 10, 1, 2, 0, 0, 0, 1, 1, 0, 0, uint8_t(symbolCount), 0};
        for (int s = 0; s < symbolCount; s++) {
            uint8_t value = uint8_t(s == 0 ? 7 : s == 1 ? 9 : s);
            bytes.insert(bytes.end(), {value, 0xF0, 0xFF});  // right half 0xFFF: a leaf
        }
        if (symbolCount & 1) bytes.push_back(0);
        bytes.resize(bytes.size() + 64, 0xAB);  // what follows the header
        EXPECT_TRUE(readDecoderHeader(d, bytes.data(), bytes.size(), headerEnd, 1024, true, sizes));
    }
};

}  // namespace

TEST(TablebaseDecoder, HeaderLengthAndPadding) {
    // 12 fixed bytes + 2 for the one code length + 3 per symbol, padded to even.
    EXPECT_EQ(TinyTable(3).headerEnd, 12u + 2 + 9 + 1);
    EXPECT_EQ(TinyTable(4).headerEnd, 12u + 2 + 12);
    TinyTable t(2);
    EXPECT_EQ(t.sizes.blockIndex, 6u);
    EXPECT_EQ(t.sizes.sizeTable, 2u * 3);
    EXPECT_EQ(t.sizes.blocks, 2u * 32);

    // A constant section is two bytes and answers every index without any section.
    const uint8_t constant[] = {0x80, 3, 0xEE};
    TableDecoder d;
    SectionSizes sizes;
    size_t offset = 0;
    ASSERT_TRUE(readDecoderHeader(d, constant, sizeof constant, offset, 31332, true, sizes));
    EXPECT_EQ(offset, 2u);
    EXPECT_EQ(sizes.blockIndex + sizes.sizeTable + sizes.blocks, 0u);
    for (uint64_t i : {0ull, 1ull, 31331ull})
        EXPECT_EQ(decodeValue(d, i), 3);
    // A constant WDL value above 4 is no WDL value.
    const uint8_t badConstant[] = {0x80, 9};
    offset = 0;
    EXPECT_FALSE(readDecoderHeader(d, badConstant, sizeof badConstant, offset, 10, true, sizes));
}

TEST(TablebaseDecoder, HeaderFieldsOutOfRangeAreRefused) {
    struct Case {
        const char* what;
        size_t at;
        uint8_t value;
    };
    const Case cases[] = {{"block size bits", 1, 40},
                          {"index bits", 2, 0},
                          {"no blocks", 4, 0},
                          {"max below min", 8, 0},
                          {"code length > 32", 8, 40},
                          {"no symbols", 12, 0},
                          {"symbol count past end", 13, 0x40}};
    for (const Case& c : cases) {
        TinyTable t(2);
        t.bytes[c.at] = c.value;
        size_t offset = 0;
        EXPECT_FALSE(readDecoderHeader(t.d, t.bytes.data(), 40, offset, 1024, true, t.sizes))
            << c.what;
    }
    // A pair symbol referring to itself loops; one referring past the symbol count is unknown.
    for (uint8_t right : {0x00, 0x05}) {
        TinyTable t(2);
        t.bytes[14] = 0x00, t.bytes[15] = uint8_t(right << 4), t.bytes[16] = 0x00;
        size_t offset = 0;
        EXPECT_FALSE(
            readDecoderHeader(t.d, t.bytes.data(), t.bytes.size(), offset, 1024, true, t.sizes));
    }
}

TEST(TablebaseDecoder, BlockWalkAndBounds) {
    TinyTable t(2);
    // Block index: block 1, offset 0. Sizes: 256 values per block, extra entry 256 too.
    const uint8_t index[] = {1, 0, 0, 0, 0, 0};
    const uint8_t sizeTable[] = {255, 0, 255, 0, 255, 0};
    uint8_t blocks[64] = {};
    for (int i = 32; i < 64; i++)
        blocks[i] = 0xAA;  // block 1: bits 1, 0, 1, 0, ...
    t.d.blockIndex = index;
    t.d.sizeTable = sizeTable;
    t.d.blocks = blocks;
    EXPECT_TRUE(checkBlockIndex(t.d, 512));
    EXPECT_FALSE(checkBlockIndex(t.d, 513));  // more values than the real blocks hold

    // Index 512 is the middle of the entry's range: value 0 of block 1.
    EXPECT_EQ(decodeValue(t.d, 512), 9);
    EXPECT_EQ(decodeValue(t.d, 513), 7);
    EXPECT_EQ(decodeValue(t.d, 514), 9);
    EXPECT_EQ(decodeValue(t.d, 767), 7);
    // Below the middle the walk steps back into block 0 (all zero bits).
    EXPECT_EQ(decodeValue(t.d, 300), 7);
    EXPECT_EQ(decodeValue(t.d, 256), 7);
    // Before the first block, into the extra entry, or past the index: damaged, not a read.
    EXPECT_EQ(decodeValue(t.d, 255), -1);
    EXPECT_EQ(decodeValue(t.d, 768), -1);
    EXPECT_EQ(decodeValue(t.d, 5000), -1);
    const uint8_t wildIndex[] = {9, 0, 0, 0, 0, 0};
    t.d.blockIndex = wildIndex;
    EXPECT_FALSE(checkBlockIndex(t.d, 512));
    EXPECT_EQ(decodeValue(t.d, 512), -1);
}
