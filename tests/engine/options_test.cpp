// The options on search objects in this process: where each value lands, and which values
// are refused. (The messages themselves are checked through the engine process.)
#include <filesystem>
#include <memory>
#include <string>

#include "control/threads.h"
#include "engine/commands.h"
#include "engine/options.h"
#include "engine/parsing.h"
#include "engine/uci.h"
#include "search/transposition.h"
#include "tablebase/tablebase.h"
#include "tests/engine/engine_process.h"
#include "tests/support.h"

namespace {

// Each test gets a fresh MainSearch, but transTable and tbMaxPieces stand outside it and keep
// their values from one test to the next. A test that depends on one of them therefore sets it
// first.
struct Options : ::testing::Test {
    std::unique_ptr<MainSearch> main;
    void SetUp() override {
        main = std::make_unique<MainSearch>();
        main->position.setStart();
        // Given by hand, because SetUp does not run applyOptionDefaults.
        main->probeDepth = 1;
    }
    // Runs one command line with standard output captured. Each call overwrites output, so it
    // holds only what the latest command printed, and an empty string means the option was taken
    // or ignored in silence.
    void set(const std::string& line) {
        ::testing::internal::CaptureStdout();
        // Splitting at spaces turns a name such as Skill Level, or a path with spaces, into
        // several tokens, which setOptionCommand has to put together again.
        setOptionCommand(*main, tokenize(line, " "));
        output = ::testing::internal::GetCapturedStdout();
    }
    std::string output;
};

TEST_F(Options, HashSizesTheTable) {
    set("setoption name Hash value 1");
    EXPECT_EQ(transTable.entryCount, 65536u);
    set("setoption name Hash value 3");
    // Three units give 196608 entries, so the count is not rounded to a power of two.
    EXPECT_EQ(transTable.entryCount, 3u * 65536u);
    EXPECT_EQ(output, "");
}

TEST_F(Options, ThreadsReplaceTheWorkersOnlyOnAChange) {
    set("setoption name Threads value 4");
    // The main object searches too, so workers number one less than Threads: 4 gives 3, and 1
    // gives none.
    ASSERT_EQ(main->threads.workers.count, 3u);
    // The count alone could not show that the workers were rebuilt, so the address of the first
    // one is compared.
    Search* first = &main->threads.worker(0);
    set("setoption name Threads value 4");
    EXPECT_EQ(&main->threads.worker(0), first) << "the same count keeps the same workers";
    // 0 and 1025 try both ends of the range. A refused value must leave the 3 workers of the last
    // good setting.
    for (const char* refused : {"0", "1025", "-1", "x"}) {
        set(std::string("setoption name Threads value ") + refused);
        EXPECT_EQ(main->threads.workers.count, 3u) << refused;
        EXPECT_EQ(output, "Unable set threads value. Make sure number is correct\n") << refused;
    }
    set("setoption name Threads value 2");
    EXPECT_EQ(main->threads.workers.count, 1u);
    set("setoption name Threads value 1");
    EXPECT_EQ(main->threads.workers.count, 0u);
}

TEST_F(Options, SkillLevelAndProbeDepthLandOnTheMainObject) {
    set("setoption name Threads value 2");
    set("setoption name Skill Level value 10");
    EXPECT_EQ(main->skillLevel.load(), 10);
    set("setoption name Skill Level value 25");
    // 25 is refused and the 10 stays, while -4 below is accepted although the option line prints
    // min 0: only the upper end is tested here.
    EXPECT_EQ(main->skillLevel.load(), 10);
    EXPECT_EQ(output, "Unable set level value. Make sure number is correct\n");
    set("setoption name Skill Level value -4");
    EXPECT_EQ(main->skillLevel.load(), -4);

    // An Elo level searches at full strength whatever the Skill Level; turning it off gives
    // the Skill Level back. UCI_Elo is clamped to its range; a non-number reads as 0.
    set("setoption name UCI_LimitStrength value true");
    EXPECT_TRUE(main->limitStrength);
    EXPECT_EQ(main->skillLevel.load(), 20);
    set("setoption name Skill Level value 7");
    // The 7 is remembered but not applied while the Elo limit is on. It shows up only once the
    // limit is switched off.
    EXPECT_EQ(main->skillLevel.load(), 20);
    set("setoption name UCI_LimitStrength value false");
    EXPECT_EQ(main->skillLevel.load(), 7);
    EXPECT_EQ(main->uciElo, 1500);
    // With a range of 800 to 2000, 5000 becomes 2000 and -3 becomes 800; abc reads as 0 and so
    // also ends at 800. None of them prints a message.
    for (const auto& [value, elo] :
         {std::pair<const char*, int>{"1750", 1750}, {"5000", 2000}, {"-3", 800}, {"abc", 800}}) {
        set(std::string("setoption name UCI_Elo value ") + value);
        EXPECT_EQ(main->uciElo, elo) << value;
        EXPECT_EQ(output, "");
    }
    set("setoption name Skill Level value -4");

    set("setoption name SyzygyProbeDepth value 5");
    EXPECT_EQ(main->probeDepth, 5);
    // The worker exists because Threads was set to 2 above; setting the option does not reach it.
    EXPECT_EQ(main->threads.worker(0).probeDepth, 0);
    set("setoption name SyzygyProbeDepth value 500");  // no range test
    EXPECT_EQ(main->probeDepth, 500);

    set("setoption name Ponder value true");
    EXPECT_EQ(output, "");
}

// The rows run in order on one object, and each gives both values after its command. A row thus
// also checks that the other option was left alone: MultiPV stays 256 through the three overhead
// rows.
TEST_F(Options, AnalysisOptionsLandOnTheMainObjectWithinTheirRanges) {
    const struct {
        const char* line;
        int multiPV;
        // Unsigned, so -5 has to be clamped to 0 before it is stored; wrapped round, it would be a
        // huge overhead.
        uint32_t overhead;
    } cases[] = {
        {"setoption name MultiPV value 4", 4, 0},
        {"setoption name MultiPV value 0", 1, 0},
        {"setoption name MultiPV value 1000", 256, 0},
        {"setoption name Move Overhead value 30", 256, 30},
        {"setoption name Move Overhead value -5", 256, 0},
        {"setoption name Move Overhead value 99999", 256, 5000},
        {"setoption name MultiPV value 1", 1, 5000},
    };
    for (const auto& c : cases) {
        set(c.line);
        EXPECT_EQ(output, "") << c.line;
        EXPECT_EQ(main->multiPV, c.multiPV) << c.line;
        EXPECT_EQ(main->moveOverhead, c.overhead) << c.line;
    }
}

TEST_F(Options, ShowWdlTakesTrueAndFalseOnly) {
    // The order matters: yes follows true and 1 follows false, so a value wrongly read as the
    // opposite setting would change the flag and be noticed.
    const struct {
        const char* line;
        bool on;
    } cases[] = {
        {"setoption name UCI_ShowWDL value true", true},
        {"setoption name UCI_ShowWDL value yes", true},  // anything else changes nothing
        {"setoption name UCI_ShowWDL value false", false},
        {"setoption name UCI_ShowWDL value 1", false},
    };
    for (const auto& c : cases) {
        set(c.line);
        EXPECT_EQ(output, "") << c.line;
        EXPECT_EQ(main->showWDL, c.on) << c.line;
    }
}

TEST_F(Options, ClearHashEmptiesTheTable) {
    set("setoption name Hash value 1");
    const uint64_t key = 0x123456789abcdefULL;
    // The option acts without a value, and a value given anyway is ignored.
    for (const char* line : {"setoption name Clear Hash", "setoption name Clear Hash value x"}) {
        transTable.store(key, 0, 17, 5, BoundExact, 0);
        // Without a hit here, the miss after the command would prove nothing.
        ASSERT_TRUE(transTable.probe(key, 0).hit);
        set(line);
        EXPECT_FALSE(transTable.probe(key, 0).hit) << line;
        EXPECT_EQ(output, "") << line;
        EXPECT_EQ(transTable.entryCount, 65536u) << "the size stays";
    }
}

TEST_F(Options, SyzygyPathKeepsSpacesInDirectoryNames) {
    REQUIRE_SHARED_FILE(table, "syzygy/KQvK.rtbw");
    TempDir dir;
    // On Windows the temporary directory also starts with a drive letter.
    const std::string spaced = dir.file("with  two spaces");
    ASSERT_TRUE(std::filesystem::create_directory(spaced));
    dir.link(table, "with  two spaces/KQvK.rtbw");
    // The tokens of the value are joined by single spaces, so the double space is lost; a
    // directory with single spaces is found.
    const std::string single = dir.file("with one space");
    ASSERT_TRUE(std::filesystem::create_directory(single));
    dir.link(table, "with one space/KQvK.rtbw");

    set("setoption name SyzygyPath value " + single);
    EXPECT_EQ(output, "Found 1 tablebases.\n");
    // KQvK has three pieces, counting both kings.
    EXPECT_EQ(tbMaxPieces, 3);
    set("setoption name SyzygyPath value <empty>");
    // Going back to 0 shows that the earlier table was dropped, so the next path starts with none
    // registered.
    EXPECT_EQ(tbMaxPieces, 0);
    set("setoption name SyzygyPath value " + spaced);
    // The joined path names a directory with single spaces, which was not created, so the table
    // linked under the double-spaced name is not found.
    EXPECT_EQ(output, "Found 0 tablebases.\n");
}

// Start-up sets every option through the table: changed values go back to the defaults the
// uci answer prints, and the table keeps its own size.
TEST_F(Options, StartUpAppliesTheDefaultsTheTablePrints) {
    set("setoption name Hash value 2");
    set("setoption name Threads value 3");
    set("setoption name Skill Level value 3");
    set("setoption name SyzygyProbeDepth value 9");
    set("setoption name MultiPV value 7");
    set("setoption name Move Overhead value 70");
    set("setoption name UCI_Chess960 value true");
    ::testing::internal::CaptureStdout();
    // Each option checked below was first moved off its default, so a default that was not applied
    // would show.
    applyOptionDefaults(*main);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << "start-up says nothing";
    // The table grows from the 2 set above to the default 128, which is 8388608 entries.
    EXPECT_EQ(transTable.entryCount, 128u * 65536u);
    EXPECT_EQ(main->threads.workers.count, 0u);
    EXPECT_EQ(main->skillLevel.load(), MaxSkillLevel);
    EXPECT_EQ(main->probeDepth, 1);
    EXPECT_EQ(main->multiPV, 1);
    EXPECT_EQ(main->moveOverhead, 0u);
    EXPECT_FALSE(main->chess960);
    const Option* skill = findOption("Skill Level");
    ASSERT_NE(skill, nullptr);
    EXPECT_EQ(optionLine(*skill), "option name Skill Level type spin default 20 min 0 max 20");
    // The whole name must match: the first word of Skill Level finds nothing and gives null.
    EXPECT_EQ(findOption("Skill"), nullptr);
    // The table does not belong to main, so without this call it would keep its 8388608 entries
    // after the test ends.
    transTable.resize(1, 1);
}

}  // namespace
