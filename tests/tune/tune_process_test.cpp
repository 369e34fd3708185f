// The tune command through the engine process, in a directory of its own: the output, the
// files, and the errors in the positions file that end the program.
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "eval/params.h"
#include "tests/engine/engine_process.h"
#include "tests/support.h"

namespace {

bool startsWith(const std::string& line, const std::string& prefix) {
    return line.compare(0, prefix.size(), prefix) == 0;
}

bool exists(const std::string& path) { return std::ifstream(path).good(); }

size_t lineCount(const std::string& path) {
    std::ifstream in(path);
    size_t n = 0;
    for (std::string line; std::getline(in, line);)
        ++n;
    return n;
}

// Starts the engine in the directory, reads its banner and sends "tune".
struct Tuner : EngineProcess {
    explicit Tuner(const TempDir& dir) : EngineProcess(enginePath(), dir.path) {
        std::string banner;
        if (readLine(banner)) send("tune");
    }
};

TEST(TuneProcess, FitsKThenImprovesAndWritesTheWeights) {
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    // 2400 positions: twelve equal chunks with nothing left over, so every shuffle sees the
    // same positions and the error can only go down.
    std::string why;
    if (!tuningPositions(2400, dir.file("positions.fen"), why)) GTEST_SKIP() << why;
    ASSERT_EQ(lineCount(dir.file("positions.fen")), 2400u);

    Tuner tuner(dir);
    std::string line;
    ASSERT_TRUE(tuner.readLine(line, 20000));
    EXPECT_EQ(line, "calculate optimal K:");
    for (int pass = 0; pass < 10; ++pass) {
        ASSERT_TRUE(tuner.readLine(line, 20000)) << "pass " << pass;
        double k = 0, e = 0;
        EXPECT_EQ(std::sscanf(line.c_str(), "K = %lf E = %lf", &k, &e), 2) << line;
        EXPECT_GT(e, 0.0) << line;
        EXPECT_LT(e, 0.25) << line;
    }
    ASSERT_TRUE(tuner.readLine(line, 20000));
    EXPECT_EQ(line, "epoch 1");

    // Progress lines end in a carriage return; wait for a few of them.
    std::string raw;
    std::vector<double> errors;
    for (int round = 0; round < 400 && errors.size() < 6; ++round) {
        raw += tuner.readRawUntil("\r", 200);
        size_t end;
        while ((end = raw.find('\r')) != std::string::npos) {
            std::string progress = raw.substr(0, end);
            raw.erase(0, end + 1);
            // hh:mm:ss, seven spaces, the error.
            ASSERT_GE(progress.size(), 16u) << progress;
            EXPECT_EQ(progress[2], ':');
            EXPECT_EQ(progress[5], ':');
            EXPECT_EQ(progress.substr(8, 7), "       ");
            errors.push_back(std::atof(progress.c_str() + 15));
            EXPECT_NE(progress.find(" % [1] "), std::string::npos) << progress;
        }
    }
    ASSERT_GE(errors.size(), 2u) << "no progress lines";
    for (size_t i = 1; i < errors.size(); ++i)
        EXPECT_LE(errors[i], errors[i - 1]);
    ASSERT_TRUE(exists(dir.file("drelva.txt")));
    // The file is rewritten after every improvement; catch it between two rewrites.
    size_t lines = 0;
    for (int attempt = 0; attempt < 200 && lines != size_t(PARAM_COUNT); ++attempt) {
        lines = lineCount(dir.file("drelva.txt"));
        if (lines != size_t(PARAM_COUNT))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    tuner.kill();
    EXPECT_EQ(lines, size_t(PARAM_COUNT));
}

TEST(TuneProcess, NoPositionsFileStillRunsEpochs) {
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    Tuner tuner(dir);
    std::vector<std::string> lines = tuner.readUntil("epoch 2", 30000);
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[0], "calculate optimal K:");
    for (int i = 1; i <= 10; ++i) {
        EXPECT_TRUE(startsWith(lines[size_t(i)], "K = ")) << lines[size_t(i)];
        EXPECT_NE(lines[size_t(i)].find(" E = 0.000000"), std::string::npos) << lines[size_t(i)];
    }
    EXPECT_EQ(lines[11], "epoch 1");
    EXPECT_EQ(lines[12], "epoch 2");
    tuner.kill();
    EXPECT_FALSE(exists(dir.file("drelva.txt")));
    ASSERT_TRUE(exists(dir.file("drelva.txt_1")));
    EXPECT_EQ(lineCount(dir.file("drelva.txt_1")), 0u);
}

TEST(TuneProcess, BadLinesEndTheProgram) {
    const std::string fen = "8/8/8/8/8/8/8/K6k w - - 0 1";
    const struct {
        std::string file;
        std::string message;
    } cases[] = {
        {"1 " + fen + "\nD " + fen + "\n", "invalid string: D " + fen},
        {"1 " + fen + "\n\n= " + fen + "\n", "invalid string: "},
        {"= " + std::string(128, 'x') + "\n", "invalid length: 128"},
        {"1 " + fen + "\n0 " + std::string(300, 'y') + "\n", "invalid length: 300"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        std::ofstream(dir.file("positions.fen"), std::ios::binary) << c.file;
        Tuner tuner(dir);
        std::vector<std::string> lines = tuner.readUntil("invalid ", 10000);
        EXPECT_EQ(tuner.waitExit(), 1) << c.message;
        for (const std::string& more : tuner.drain(100))
            lines.push_back(more);
        EXPECT_EQ(lines, std::vector<std::string>{c.message}) << c.message;
    }
}

TEST(TuneProcess, UnreadableFenEndsTheProgram) {
    // The loader takes any text; the evaluation threads find the FEN without kings, all
    // twelve of them at once, and the program must still end and not hang.
    TempDir dir;
    {
        std::ofstream out(dir.file("positions.fen"), std::ios::binary);
        for (int i = 0; i < 240; ++i)
            out << "= 8/8/8/8/8/8/8/8 w - - 0 " << i + 1 << "\n";
    }
    Tuner tuner(dir);
    std::vector<std::string> lines = tuner.readUntil("Invalid fen", 10000);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "calculate optimal K:");
    EXPECT_TRUE(startsWith(lines[1], "Invalid fen 8/8/8/8/8/8/8/8 w - - 0 ")) << lines[1];
    EXPECT_EQ(tuner.waitExit(), 1);
}

}  // namespace
