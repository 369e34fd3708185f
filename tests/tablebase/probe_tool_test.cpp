// drelva-util probe: one FEN on the command line, or FENs on standard input.
#include "platform/process.h"
#include "tests/tablebase/tb_support.h"

namespace {

std::string run(const std::string& command) {
    std::string out;
    runShell(command, out);
    return out;
}

}  // namespace

TEST(TablebaseProbeTool, OneFenFromTheCommandLine) {
    REQUIRE_TABLES(dir);
    // The FEN may come as separate words.
    std::string out = run(std::string(DRELVA_UTIL_PATH) + " probe --path " + shellQuote(dir) +
                          " 8/8/QK6/8/8/2k5/7r/8 w - - 0 1 2>" + NULL_DEVICE);
    EXPECT_EQ(out, "Found 51 tablebases.\nwdl 2 dtz 11 move a6a3\n");
}

TEST(TablebaseProbeTool, FensFromStandardInput) {
    REQUIRE_TABLES(dir);
    TempDir tmp;
    std::ofstream(tmp.file("fens.txt"))
        << "8/8/8/8/3Pp3/8/8/k6K b - d3 0 1\n"    // only the en-passant capture wins
        << "\n"                                   // blank lines are skipped
        << "8/8/3k4/3pp3/8/8/3P4/K7 w - - 0 1\n"  // no table for this material
        << "2b5/4k3/K7/8/8/8/8/8 w - - 0 1\n";
    std::string out = run(std::string(DRELVA_UTIL_PATH) + " probe --path " + shellQuote(dir) +
                          " < " + shellQuote(tmp.file("fens.txt")) + " 2>" + NULL_DEVICE);
    EXPECT_EQ(out,
              "Found 51 tablebases.\n"
              "8/8/8/8/3Pp3/8/8/k6K b - d3 0 1\twdl 2 dtz 1 move e4d3\n"
              "8/8/3k4/3pp3/8/8/3P4/K7 w - - 0 1\twdl fail dtz fail move none\n"
              "2b5/4k3/K7/8/8/8/8/8 w - - 0 1\twdl 0 dtz 0 move a6a7\n");
}
