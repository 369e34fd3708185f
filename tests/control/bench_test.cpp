// drelva-util bench: the summary lines, and the same node count on every run.
#include <sstream>
#include <string>
#include <vector>

#include "platform/process.h"
#include "tests/support.h"

namespace {

// The exit status of the command is dropped, so callers judge a run by its lines alone. A final
// newline adds no empty element, which keeps the last printed line at back().
std::vector<std::string> runLines(const std::string& command) {
    std::string text;
    runShell(command, text);
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(Bench, SummaryAndDeterminism) {
    std::string command = std::string(DRELVA_UTIL_PATH) + " bench 5 2>&1";
    std::vector<std::string> first = runLines(command);
    ASSERT_GE(first.size(), 2u);
    // Counted from the end, since 2>&1 may put other output ahead of the summary.
    const std::string& nodes = first[first.size() - 2];
    ASSERT_EQ(nodes.rfind("Nodes searched: ", 0), 0u) << nodes;
    // The prefix is 16 characters long, so "Nodes searched: 420" leaves "420"; the assertion above
    // guarantees the prefix before stoull parses the rest.
    EXPECT_GT(std::stoull(nodes.substr(16)), 0u);
    EXPECT_EQ(first.back().rfind("Nodes/second: ", 0), 0u) << first.back();
    // Nothing but the summary: no info or bestmove lines leak out of the searches.
    for (const std::string& line : first) {
        EXPECT_NE(line.rfind("info", 0), 0u) << line;
        EXPECT_NE(line.rfind("bestmove", 0), 0u) << line;
    }

    std::vector<std::string> second = runLines(command);
    ASSERT_GE(second.size(), 2u);
    // The speed line is not compared because it varies with timing.
    EXPECT_EQ(second[second.size() - 2], nodes);
}

TEST(Bench, RejectsBadArguments) {
    // The last case is rejected with three arguments, the others with one or two.
    for (const char* args : {"0", "x", "5 0", "5 2000", "5 1 9"}) {
        std::string command = std::string(DRELVA_UTIL_PATH) + " bench " + args + " 2>&1";
        std::string ignored;
        EXPECT_NE(runShell(command, ignored), 0) << args;
    }
}

}  // namespace
