// Output files written whole: the name holds the previous file until the new one is complete,
// and drelva-util datagen stopped by Ctrl-C still writes every finished game, in either format.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "io/whole_file.h"
#include "platform/process.h"
#include "tests/support.h"
#include "train/records.h"
#include "tune/positions.h"

namespace {

std::string slurp(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

int filesIn(const std::string& dir) {
    int n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir))
        ++n;
    return n;
}

TEST(WholeFile, TheNameChangesOnlyOnCommit) {
    TempDir dir;
    const std::string name = dir.file("out.txt");
    // The unnamed stream closes at the end of the statement, so the old text is on disk before the
    // first read.
    std::ofstream(name) << "old\n";
    std::string error;
    {
        WholeFile file;
        ASSERT_TRUE(file.open(name, error)) << error;
        std::fputs("new\n", file.file);
        // Without the flush the new text could still sit in the stdio buffer, and the next check
        // would prove little.
        std::fflush(file.file);
        EXPECT_EQ(slurp(name), "old\n");
        // The old file and the temporary one beside it.
        EXPECT_EQ(filesIn(dir.path), 2);
    }  // neither committed nor discarded: gone, the old file untouched
    EXPECT_EQ(slurp(name), "old\n");
    EXPECT_EQ(filesIn(dir.path), 1);

    WholeFile file;
    ASSERT_TRUE(file.open(name, error)) << error;
    std::fputs("new\n", file.file);
    ASSERT_TRUE(file.commit(error)) << error;
    EXPECT_EQ(slurp(name), "new\n");
    EXPECT_EQ(filesIn(dir.path), 1);
    EXPECT_EQ(std::filesystem::status(name).permissions() & std::filesystem::perms::owner_read,
              std::filesystem::perms::owner_read);

    WholeFile nowhere;
    EXPECT_FALSE(nowhere.open(dir.file("no/such/dir/out.txt"), error));
    EXPECT_NE(error.find("no/such/dir"), std::string::npos) << error;
}

// Runs datagen with the given flags until its temporary file holds some games, stops it with
// Ctrl-C and returns the file it left; fails the test when it did not end cleanly.
std::string interruptedDatagen(const std::string& openings, const TempDir& dir,
                               const char* format) {
    const std::string output = dir.file("generated");
    ChildProcess child;
    EXPECT_TRUE(child.start(DRELVA_UTIL_PATH,
                            {"datagen", "--openings", openings, "--output", output, "--games",
                             "1000000", "--nodes", "300", "--quiet", "--format", format},
                            "", true));
    // Until some games are in the temporary file; the name itself stays free meanwhile.
    bool started = false;
    for (int wait = 0; wait < 1000 && !started; ++wait) {
        for (const auto& entry : std::filesystem::directory_iterator(dir.path))
            started = started || entry.file_size() > 4096;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(started);
    EXPECT_FALSE(std::filesystem::exists(output));
    EXPECT_TRUE(child.interrupt());
    EXPECT_EQ(child.waitExit(60000), 0);
    EXPECT_EQ(filesIn(dir.path), 1) << "no temporary file left";
    return output;
}

TEST(WholeFile, DatagenStoppedByCtrlCWritesItsFinishedGames) {
    REQUIRE_SHARED_FILE(openings, "openings/openings-8ply.epd");
    TempDir dir;
    const std::string output = interruptedDatagen(openings, dir, "fen");
    const std::string text = slurp(output);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n') << "whole lines only";
    EXPECT_FALSE(loadPositions(output).empty());
}

TEST(WholeFile, NetworkDatagenStoppedByCtrlCWritesWholeRecords) {
    REQUIRE_SHARED_FILE(openings, "openings/openings-8ply.epd");
    TempDir dir;
    const std::string bytes = slurp(interruptedDatagen(openings, dir, "network"));
    ASSERT_FALSE(bytes.empty());
    ASSERT_EQ(bytes.size() % DATA_RECORD_BYTES, 0u) << "whole records only";
    DataPosition read;
    for (size_t i = 0; i < bytes.size(); i += DATA_RECORD_BYTES)
        ASSERT_TRUE(decodeDataRecord(reinterpret_cast<const uint8_t*>(bytes.data() + i), read))
            << "record " << i / DATA_RECORD_BYTES;
}

}  // namespace
