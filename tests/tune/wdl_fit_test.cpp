// drelva-util wdl: the fit of the win/draw/loss model to game results.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/process.h"
#include "tests/shared_data.h"
#include "tests/support.h"

namespace {

struct ToolRun {
    int status;
    std::string out;
};

// The arguments go into the shell command as they stand, so a caller must quote any path that may
// hold spaces. Standard error is thrown away, and `out` holds only standard output.
ToolRun runWdl(const std::string& arguments) {
    const std::string command =
        std::string(DRELVA_UTIL_PATH) + " wdl " + arguments + " 2>" + NULL_DEVICE;
    std::string text;
    const int status = runShell(command, text);
    return {status, text};
}

TEST(WdlFit, BeatsConstantSharesOnTheHeldOutPositionsAndRepeatsItself) {
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    const std::string file = dir.file("positions.fen");
    std::string why;
    if (!tuningPositions(6000, file, why)) GTEST_SKIP() << why;

    const ToolRun first = runWdl(shellQuote(file) + " --iterations 400");
    ASSERT_EQ(first.status, 0) << first.out;
    // The same file gives the same figures, to the last digit.
    EXPECT_EQ(runWdl(shellQuote(file) + " --iterations 400").out, first.out);

    // The figures are parsed from where the label starts, so the offset must be checked before it
    // is added to the pointer.
    const size_t at = first.out.find("log-loss, held out: ");
    ASSERT_NE(at, std::string::npos) << first.out;
    double model = 0, constant = 0;
    ASSERT_EQ(std::sscanf(first.out.c_str() + at, "log-loss, held out: %lf model, %lf constant",
                          &model, &constant),
              2)
        << first.out;
    EXPECT_GT(model, 0.3);
    // The model must win by a clear margin: against a constant loss of 1.0 it has to stay below
    // 0.9.
    EXPECT_LT(model, constant - 0.1) << first.out;
    EXPECT_NE(first.out.find("const WdlModel BuiltInWdlModel = {{"), std::string::npos);
}

TEST(WdlFit, UsageAndMissingFile) {
    // Status 2 stands for bad arguments, including an option without its value or a zero count,
    // and 1 for a file that is missing.
    EXPECT_EQ(runWdl("").status, 2);
    EXPECT_EQ(runWdl("x --iterations").status, 2);
    EXPECT_EQ(runWdl("x --iterations 0").status, 2);
    EXPECT_EQ(runWdl("/nonexistent/positions.fen").status, 1);
}

}  // namespace
