// Output files written whole: the name holds the previous file until the new one is complete,
// and drelva-util datagen stopped by Ctrl-C still writes every finished game.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "io/whole_file.h"
#include "platform/process.h"
#include "tests/support.h"
#include "tune/positions.h"

namespace {

std::string slurp(const std::string& file) {
    std::ifstream in(file);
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
    std::ofstream(name) << "old\n";
    std::string error;
    {
        WholeFile file;
        ASSERT_TRUE(file.open(name, error)) << error;
        std::fputs("new\n", file.file);
        std::fflush(file.file);
        EXPECT_EQ(slurp(name), "old\n");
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

TEST(WholeFile, DatagenStoppedByCtrlCWritesItsFinishedGames) {
    REQUIRE_SHARED_FILE(openings, "openings/openings-8ply.epd");
    TempDir dir;
    const std::string output = dir.file("generated.fen");
    ChildProcess child;
    ASSERT_TRUE(child.start(DRELVA_UTIL_PATH,
                            {"datagen", "--openings", openings, "--output", output, "--games",
                             "1000000", "--nodes", "300", "--quiet"},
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
    ASSERT_TRUE(child.interrupt());
    EXPECT_EQ(child.waitExit(60000), 0);
    EXPECT_EQ(filesIn(dir.path), 1) << "no temporary file left";
    const std::string text = slurp(output);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n') << "whole lines only";
    EXPECT_FALSE(loadPositions(output).empty());
}

}  // namespace
