// drelva-util eval: the per-step table and the final value of the evaluation.
#include <sstream>
#include <vector>

#include "platform/process.h"
#include "tests/eval/helpers.h"

namespace {

// One finished run of the tool. Both output streams end up in lines, because runEval adds 2>&1 to
// the command.
struct ToolRun {
    int status;
    std::vector<std::string> lines;
};

ToolRun runEval(const std::string& arguments) {
    ToolRun run{};
    const std::string command = std::string(DRELVA_UTIL_PATH) + " eval " + arguments + " 2>&1";
    std::string text;
    run.status = runShell(command, text);
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        run.lines.push_back(line);
    return run;
}

// The (middlegame, endgame) numbers of the line that starts with the label.
bool findPair(const ToolRun& run, const std::string& label, int& mid, int& end) {
    for (const std::string& line : run.lines)
        if (line.compare(0, label.size(), label) == 0 && line.size() > label.size() &&
            line[label.size()] == ' ') {
            // The label must be followed by a space, so a label that merely begins a longer word
            // does not match. The first matching line decides the result, even when two numbers
            // cannot be read from it.
            std::istringstream in(line.substr(label.size()));
            return bool(in >> mid >> end);
        }
    return false;
}

}  // namespace

TEST(EvalTool, StepsTotalPhaseAndValueAfterOneEFour) {
    const std::string fen = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1";
    // The FEN as one quoted argument and as separate words gives the same output.
    const ToolRun quoted = runEval(shellQuote(fen));
    const ToolRun words = runEval(fen);
    ASSERT_EQ(0, quoted.status);
    EXPECT_EQ(quoted.lines, words.lines);
    ASSERT_FALSE(quoted.lines.empty());
    // The last line is from the mover's side. At phase 64 it equals the middlegame total, 35,
    // negated because Black is to move.
    EXPECT_EQ("-35", quoted.lines.back());

    const struct {
        const char* label;
        int mid;
        int end;
    } expected[] = {
        {"piece-square", 15, -19}, {"pawn structure", 0, 0}, {"knights", 7, 2},
        {"bishops", 40, 38},       {"queens", 30, 76},       {"king shelter", -26, 21},
        {"tempo", -31, -17},       {"total", 35, 101},
    };
    // The seven terms add up to the total: 15 + 0 + 7 + 40 + 30 - 26 - 31 = 35, and -19 + 0 + 2 +
    // 38 + 76 + 21 - 17 = 101.
    for (const auto& e : expected) {
        int mid = 0, end = 0;
        ASSERT_TRUE(findPair(quoted, e.label, mid, end)) << e.label;
        EXPECT_EQ(e.mid, mid) << e.label;
        EXPECT_EQ(e.end, end) << e.label;
    }
    int steps = 0;
    for (int step = 0; step < EvalStepCount; ++step) {
        int mid = 0, end = 0;
        // A found line adds 1, so a step missing from the table leaves the sum short of
        // EvalStepCount.
        steps += findPair(quoted, EvalStepNames[step], mid, end);
    }
    EXPECT_EQ(int(EvalStepCount), steps);
    int phase = -1;
    for (const std::string& line : quoted.lines)
        if (line.compare(0, 6, "phase ") == 0) phase = std::stoi(line.substr(6));
    EXPECT_EQ(64, phase);
}

TEST(EvalTool, BadOrMissingFen) {
    // This board has no black king.
    const ToolRun bad = runEval("'8/8/8/8/8/8/8/K7 w - - 0 1'");
    EXPECT_NE(0, bad.status);
    ASSERT_EQ(bad.lines.size(), 1u) << "a bad FEN is reported once";
    EXPECT_EQ(0u, bad.lines[0].find("Invalid fen ")) << bad.lines[0];
    EXPECT_NE(0, runEval("").status);
}
