#include "engine/command_line.h"

#include <cstdio>
#include <cstdlib>

#include "control/threads.h"
#include "engine/bench.h"
#include "engine/commands.h"
#include "engine/genfens.h"
#include "engine/parsing.h"
#include "io/lines.h"
#include "search/transposition.h"

namespace {

// The first words a UCI line may start with, taken whole (a GUI's "goxyz" counts as go; an
// argument does not).
const char* const UciWords[] = {"go",   "position",   "setoption", "isready", "stop", "ponderhit",
                                "quit", "ucinewgame", "uci",       "tune",    "eval"};

bool isDigits(const std::string& s) {
    return !s.empty() && s.size() <= 9 && s.find_first_not_of("0123456789") == std::string::npos;
}

[[noreturn]] void fail(const std::string& message) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", message.c_str());
    endProcess(1);
}

void benchArgument(const std::vector<std::string>& tokens) {
    const int depth = tokens.size() > 1 ? std::atoi(tokens[1].c_str()) : BENCH_DEPTH;
    // The bench has a table of its own size; the commands after it find the one they had.
    const int64_t previousMb = int64_t(transTable.entryCount * sizeof(TransEntry) >> 20);
    const BenchResult bench = runBench(depth, 1);
    if (!bench.ok) fail("bench: " + bench.error);
    if (previousMb && !transTable.resize(previousMb, 1))
        fail("Fatal error: unable to allocate memory for transposition table");
    const std::string nodes = std::to_string(bench.nodes);
    const std::string nps = std::to_string(bench.nodesPerSecond());
    sendLine("Positions: " + std::to_string(bench.positions) + ", depth " + std::to_string(depth) +
             ", time " + std::to_string(bench.milliseconds) + " ms");
    sendLine("Nodes searched: " + nodes);
    sendLine("Nodes/second: " + nps);
    sendLine(nodes + " nodes " + nps + " nps");
}

void genfensArgument(MainSearch& main, const std::vector<std::string>& tokens) {
    GenfensRequest request;
    std::string error;
    if (!parseGenfens(tokens, request, error)) fail(error);
    const auto emit = [](const std::string& fen) { sendLine("info string genfens " + fen); };
    if (!generateFens(request, main.chess960, emit, error)) fail(error);
}

}  // namespace

bool checkArgument(const std::string& argument, std::string& error) {
    const std::vector<std::string> tokens = tokenize(argument, " ");
    const std::string word = tokens.empty() ? "" : tokens[0];
    if (word == "bench") {
        if (tokens.size() <= 2 &&
            (tokens.size() == 1 || (isDigits(tokens[1]) && std::atoi(tokens[1].c_str()) >= 1 &&
                                    std::atoi(tokens[1].c_str()) < MAX_PLY)))
            return true;
        error = "usage: bench [DEPTH], DEPTH from 1 to " + std::to_string(MAX_PLY - 1);
        return false;
    }
    if (word == "genfens") {
        GenfensRequest request;
        return parseGenfens(tokens, request, error);
    }
    for (const char* uci : UciWords) {
        if (word != uci) continue;
        // A mate search without another limit runs like an infinite one; which clock is ours
        // depends on the position to come, so either side's reading must have a limit.
        auto endless = [&](bool whiteToMove) {
            SearchLimits limits;
            return parseGoLimits(tokens, whiteToMove, limits) && limits.runsUntilStopped();
        };
        if (word == "go" &&
            (endless(true) || endless(false) || findToken(tokens, 1, "ponder") < tokens.size())) {
            error = "'" + argument + "' would search until a stop that nothing sends";
            return false;
        }
        return true;
    }
    error = "unknown argument '" + argument + "'";
    return false;
}

void runArguments(MainSearch& main, const std::vector<std::string>& arguments) {
    // bench and genfens bring their own tables, and quit needs none; the 128 MB one and the
    // search thread are set up only for the other commands, so that a tester's many copies of
    // bench or genfens at once do not each take it.
    bool uciCommands = false;
    for (const std::string& argument : arguments) {
        const std::string word = tokenize(argument, " ")[0];
        uciCommands = uciCommands || (word != "bench" && word != "genfens" && word != "quit");
    }
    if (uciCommands)
        if (const int status = prepareEngine(main)) endProcess(status);
    for (const std::string& argument : arguments) {
        const std::vector<std::string> tokens = tokenize(argument, " ");
        if (tokens[0] == "bench")
            benchArgument(tokens);
        else if (tokens[0] == "genfens")
            genfensArgument(main, tokens);
        else
            executeLine(main, argument);
        main.threads.waitUntilIdle();
    }
    endProcess(0);
}
