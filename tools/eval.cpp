// drelva-util eval FEN: the static evaluation of one position, step by step.
#include <cstdio>
#include <memory>
#include <string>

#include "eval/evaluate.h"
#include "io/lines.h"
#include "tools/commands.h"

namespace {

// Joins its arguments into a FEN, evaluates that position once and prints the trace as a table: a
// row per step with middle and end values, then the total, the phase and the final score.
std::string pairLine(const char* label, ScorePair value) {
    char text[96];
    std::snprintf(text, sizeof text, "%-16s %7d %7d", label, value.mid, value.end);
    return text;
}

}  // namespace

int evalCommand(int argc, char** argv) {
    // The FEN may come as one argument or as its separate words.
    std::string fen;
    // A space goes before each word but the first, so a quoted FEN and a split one give the same
    // string.
    for (int i = 0; i < argc; ++i)
        fen += (i ? " " : "") + std::string(argv[i]);
    if (fen.empty()) {
        std::fprintf(stderr, "usage: drelva-util eval FEN\n");
        return 2;
    }

    auto pos = std::make_unique<Position>();
    if (const FenResult read = pos->setFen(fen); !read) {
        std::fprintf(stderr, "Invalid fen %s (%s)\n", fen.c_str(), read.reason());
        return 1;
    }

    AttackMaps maps;
    EvalTrace trace;
    // One call yields both the score and the trace printed below.
    const int score = evaluate(maps, *pos, trace);

    char header[96];
    // Same column widths as pairLine, to keep the headings above their numbers.
    std::snprintf(header, sizeof header, "%-16s %7s %7s", "step", "middle", "end");
    sendLine(header);
    for (int step = 0; step < EvalStepCount; ++step)
        sendLine(pairLine(EvalStepNames[step], trace.step[step]));
    sendLine(pairLine("total", trace.total));
    char phase[96];
    std::snprintf(phase, sizeof phase, "%-16s %7d", "phase", trace.phase);
    sendLine(phase);
    sendLine(std::to_string(score));
    return 0;
}
