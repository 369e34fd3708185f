// drelva-util train as a user runs it: the epoch lines, the files it writes, resuming, and the
// exit status of bad data and bad flags.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support.h"
#include "tests/train/fixture.h"
#include "train/network.h"

namespace {

struct ToolRun {
    int status;
    std::string output;  // standard output and standard error together
};

ToolRun runTrain(const std::string& arguments) {
    ToolRun run{-1, {}};
    run.status =
        runShell(shellQuote(DRELVA_UTIL_PATH) + " train " + arguments + " 2>&1", run.output);
    return run;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

TEST(TrainTool, TrainsWritesTheNetworkAndResumes) {
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    writeBytes(dir.file("data.bin"), randomGameRecords(2000, 3));
    const std::string common = shellQuote(dir.file("data.bin")) + " --output " +
                               shellQuote(dir.file("net.nnue")) +
                               " --hidden 32 --batch 100 --threads 2 --quiet";
    const ToolRun run = runTrain(common + " --epochs 2");
    ASSERT_EQ(run.status, 0) << run.output;
    for (const char* line :
         {"positions: 2000 (training ", "epoch 0: validation loss ", "epoch 1: train loss ",
          "epoch 2: train loss ", "quantisation error over "})
        EXPECT_TRUE(contains(run.output, line)) << line << " in\n" << run.output;
    std::ifstream in(dir.file("net.nnue"), std::ios::binary);
    const std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
    IntegerNetwork net;
    std::string error;
    EXPECT_TRUE(parseNetworkFile(bytes, net, error)) << error;
    EXPECT_EQ(net.hidden, 32);

    const ToolRun resumed =
        runTrain(common + " --epochs 3 --resume " + shellQuote(dir.file("net.nnue.checkpoint")));
    ASSERT_EQ(resumed.status, 0) << resumed.output;
    EXPECT_TRUE(contains(resumed.output, "resuming ")) << resumed.output;
    EXPECT_TRUE(contains(resumed.output, "epoch 3: train loss ")) << resumed.output;
    EXPECT_FALSE(contains(resumed.output, "epoch 2: train loss ")) << resumed.output;
}

TEST(TrainTool, BadDataAndBadFlagsEndTheRun) {
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    std::vector<uint8_t> bytes = randomGameRecords(300, 4);
    bytes[42 * DATA_RECORD_BYTES + 27] = 2;  // no such side to move
    writeBytes(dir.file("bad.bin"), bytes);
    const ToolRun bad = runTrain(shellQuote(dir.file("bad.bin")) + " --output " +
                                 shellQuote(dir.file("net.nnue")) + " --quiet");
    EXPECT_EQ(bad.status, 1);
    EXPECT_TRUE(contains(bad.output, "bad.bin: record 42 ")) << bad.output;
    EXPECT_FALSE(std::ifstream(dir.file("net.nnue")).good());

    for (const char* flags : {"--output", "x.bin", "x.bin --output n --hidden 48",
                              "x.bin --output n --lambda 2", "x.bin --output n --frobnicate"})
        EXPECT_EQ(runTrain(flags).status, 2) << flags;
}

}  // namespace
