// drelva-util perft and divide as a user runs them: output shape and exit status.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/process.h"
#include "tests/support.h"

namespace {

// Runs the built drelva-util program through a shell and judges it from outside, by its exit
// status and printed lines. The tests hand an argument string to runUtil and examine the ToolRun
// it returns. Together they fix the contract for scripts: status 0 for success, 1 when a suite
// count is wrong and 2 for bad input, with the result on the last line. Suite tests read either a
// small file written on the spot or the shared suites under a node cap.
struct ToolRun {
    // Exit code, or -1 when the pipe could not be opened or the process did not exit normally.
    int status;
    std::vector<std::string> lines;  // standard output and standard error together
};

ToolRun runUtil(const std::string& arguments) {
    std::string command = std::string(DRELVA_UTIL_PATH) + " " + arguments + " 2>&1";
    ToolRun run{-1, {}};
    std::string text;
    run.status = runShell(command, text);
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);)
        run.lines.push_back(line);
    return run;
}

TEST(PerftTool, CountsOnTheLastLine) {
    // Without a FEN the start position is counted. A FEN may arrive quoted as one argument or
    // unquoted as six, with the same count.
    struct Case {
        const char* arguments;
        const char* count;
    } cases[] = {
        {"perft 3", "8902"},
        {"perft 3 \"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1\"",
         "97862"},
        {"perft 3 r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", "97862"},
        {"perft 1 8/8/8/8/8/8/8/K6k w - - 0 1", "3"},
    };
    for (const Case& c : cases) {
        ToolRun run = runUtil(c.arguments);
        EXPECT_EQ(run.status, 0) << c.arguments;
        ASSERT_EQ(run.lines.size(), 2u) << c.arguments;
        EXPECT_NE(run.lines[0].find("Mnps"), std::string::npos) << run.lines[0];
        EXPECT_EQ(run.lines[1], c.count) << c.arguments;
    }
}

TEST(PerftTool, BadArgumentsExitWithStatusTwo) {
    // A depth must be a whole positive number with nothing after it, so 3x is refused rather than
    // read as 3. The FEN with a single king and the unreadable suite file end with the same
    // status.
    for (const char* arguments : {"perft", "perft x", "perft 0", "perft 3x", "perft -2",
                                  "perft 2 8/8/8/8/8/8/8/K7 w - - 0 1", "divide 2 nonsense",
                                  "perft --epd /nonexistent/file.epd"}) {
        ToolRun run = runUtil(arguments);
        EXPECT_EQ(run.status, 2) << arguments;
    }
}

TEST(PerftTool, DivideSumsToTheTotal) {
    ToolRun run = runUtil("divide 3");
    ASSERT_EQ(run.status, 0);
    // Twenty first moves plus the total line.
    ASSERT_EQ(run.lines.size(), 21u);
    // Fixed line numbers also pin the order in which moves are generated.
    EXPECT_EQ(run.lines[0], "h2h3: 380");
    EXPECT_EQ(run.lines[7], "e2e4: 600");
    unsigned long long sum = 0;
    // Stops before the last line, which holds the total and would double the sum.
    for (size_t i = 0; i + 1 < run.lines.size(); i++) {
        size_t colon = run.lines[i].find(": ");
        ASSERT_NE(colon, std::string::npos) << run.lines[i];
        // Skips the colon and the space: in "e2e4: 600" the colon is at 4, so the number starts at
        // 6.
        sum += std::stoull(run.lines[i].substr(colon + 2));
    }
    EXPECT_EQ(sum, 8902u);
    EXPECT_EQ(run.lines.back(), "total: 8902");
}

TEST(PerftTool, SuiteFileReportsMismatches) {
    // A small suite written here, with one count deliberately wrong.
    std::string path = testing::TempDir() + "drelva_perft_suite.epd";
    {
        // The enclosing block closes the stream, so the text is on disk before the tool opens it.
        std::ofstream out(path);
        out << "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1;D1 20;D2 400;D3 8902\n";
        out << "8/8/8/8/8/8/8/K6k w - - 0 1;D1 3;D2 10\n";  // D2 is really 9
        out << "\n";
    }
    ToolRun run = runUtil("perft --epd " + path);
    EXPECT_EQ(run.status, 1);
    ASSERT_FALSE(run.lines.empty());
    // Three counts in the first row and two in the second make five; the blank row adds nothing.
    EXPECT_EQ(run.lines.back(), "4 passed, 1 failed");
    bool reported = false;
    for (const std::string& line : run.lines)
        reported |= line.find("depth 2: expected 10, got 9") != std::string::npos;
    EXPECT_TRUE(reported);

    // A node cap leaves the larger counts out.
    run = runUtil("perft --epd " + path + " --max-nodes 20");
    ASSERT_FALSE(run.lines.empty());
    // The cap is inclusive and applies to single counts, not whole rows: 20 and 3 pass, the wrong
    // 10 still fails, and 400 and 8902 are skipped.
    EXPECT_EQ(run.lines.back(), "2 passed, 1 failed");
    std::remove(path.c_str());
}

TEST(PerftTool, SharedSuitePassesWithASmallCap) {
    REQUIRE_SHARED_FILE(path, "perft/standard.epd");
    ToolRun run = runUtil("perft --epd " + path + " --max-nodes 100000");
    EXPECT_EQ(run.status, 0);
    ASSERT_FALSE(run.lines.empty());
    // Matched in part so that the number of entries may change; the text before the 0 keeps a
    // result like "10 failed" from matching.
    EXPECT_NE(run.lines.back().find(" passed, 0 failed"), std::string::npos) << run.lines.back();
}

// Chess960 positions: by the flag, anywhere among the arguments, or by a castling field that
// names rook files. Black can castle long here (d8a8); read with standard rules, the X-FEN
// field loses its rights, since the king is not on e8.
TEST(PerftTool, Chess960ByFlagOrByShredderField) {
    // Ends after the side to move, so each case supplies its own castling field, counters and
    // flags.
    const std::string fen = "r2kqbnr/p1pbpppp/2np4/1p6/5P2/1PN1Q3/P1PPP1PP/R1BK1BNR b ";
    const struct {
        std::string arguments;
        const char* count;
    } cases[] = {
        {"perft 2 " + fen + "HAha - 1 5", "939"},
        {"perft --chess960 2 " + fen + "KQkq - 1 5", "939"},
        {"perft 2 " + fen + "KQkq - 1 5 --chess960", "939"},
        {"perft 2 " + fen + "KQkq - 1 5", "905"},
    };
    for (const auto& c : cases) {
        ToolRun run = runUtil(c.arguments);
        EXPECT_EQ(run.status, 0) << c.arguments;
        ASSERT_EQ(run.lines.size(), 2u) << c.arguments;
        EXPECT_EQ(run.lines[1], c.count) << c.arguments;
    }
    // Refused rights are a bad FEN, as for any other mistake in it.
    EXPECT_EQ(runUtil("perft 2 " + fen + "HBhb - 1 5").status, 2);

    // divide writes castling as the king taking its rook.
    ToolRun run = runUtil("divide 1 --chess960 r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    ASSERT_EQ(run.status, 0);
    // Guards the subtraction below, which would wrap around on an unsigned size.
    ASSERT_GE(run.lines.size(), 3u);
    // Counted from the end: the total is last, and the two castling moves, short then long, stand
    // just before it.
    EXPECT_EQ(run.lines[run.lines.size() - 3], "e1h1: 1");
    EXPECT_EQ(run.lines[run.lines.size() - 2], "e1a1: 1");
    run = runUtil("divide 1 r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    ASSERT_GE(run.lines.size(), 3u);
    EXPECT_EQ(run.lines[run.lines.size() - 3], "e1g1: 1");
    EXPECT_EQ(run.lines[run.lines.size() - 2], "e1c1: 1");
}

TEST(PerftTool, Chess960SuitePassesWithASmallCap) {
    REQUIRE_SHARED_FILE(path, "perft/chess960.epd");
    // The suite has to pass both without the flag and with it.
    for (const char* flag : {"", " --chess960"}) {
        ToolRun run = runUtil("perft --epd " + path + " --max-nodes 3000" + flag);
        EXPECT_EQ(run.status, 0) << flag;
        ASSERT_FALSE(run.lines.empty());
        EXPECT_NE(run.lines.back().find(" passed, 0 failed"), std::string::npos)
            << run.lines.back();
    }
}

}  // namespace
