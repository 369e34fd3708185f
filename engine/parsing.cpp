#include "engine/parsing.h"

#include <algorithm>
#include <climits>

#include "board/notation.h"
#include "control/timeman.h"

namespace {

struct CommandWord {
    const char* word;
    size_t length;
    Command command;
};

// Tested in this order; "ucinewgame" must come before "uci".
constexpr CommandWord CommandWords[] = {
    {"go", 2, Command::Go},
    {"position", 8, Command::Position},
    {"setoption", 9, Command::SetOption},
    {"isready", 7, Command::IsReady},
    {"stop", 4, Command::Stop},
    {"ponderhit", 9, Command::PonderHit},
    {"quit", 4, Command::Quit},
    {"ucinewgame", 10, Command::NewGame},
    {"uci", 3, Command::Uci},
    {"tune", 4, Command::Tune},
    {"eval", 4, Command::Eval},
};

}  // namespace

size_t findToken(const std::vector<std::string>& tokens, size_t from, const char* word) {
    for (size_t i = from; i < tokens.size(); ++i)
        if (tokens[i] == word) return i;
    return tokens.size();
}

Command recognizeCommand(const std::string& line) {
    for (const CommandWord& entry : CommandWords)
        if (line.compare(0, entry.length, entry.word) == 0) return entry.command;
    return Command::None;
}

std::vector<std::string> tokenize(const std::string& line, const std::string& delimiters) {
    std::vector<std::string> tokens;
    size_t start = line.find_first_not_of(delimiters);
    while (start != std::string::npos) {
        size_t end = line.find_first_of(delimiters, start);
        if (end == std::string::npos) end = line.size();
        tokens.push_back(line.substr(start, end - start));
        start = line.find_first_not_of(delimiters, end);
    }
    return tokens;
}

int32_t parseInteger(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > int64_t(INT32_MAX) + 1) value = int64_t(INT32_MAX) + 1;  // saturate
    }
    if (negative) value = -value;
    if (value > INT32_MAX) value = INT32_MAX;
    return int32_t(value);
}

bool parseGoLimits(const std::vector<std::string>& tokens, bool whiteToMove, SearchLimits& l,
                   uint32_t moveOverhead) {
    l = SearchLimits();  // 1000 ms budgets, everything else 0
    // The first of infinite, depth, nodes and movetime ends the reading (the breaks below):
    // that one limit rules the search, and a clock, an increment or another limit after it is
    // not read ("go depth 5 wtime 100" searches to depth 5 on the 1000 ms default budget).
    // Clocks before it are read. The searchmoves list is read by parseSearchMoves.
    for (size_t i = 1; i < tokens.size(); ++i) {
        const std::string& word = tokens[i];
        const bool hasValue = i + 1 < tokens.size();
        auto value = [&] { return uint32_t(parseInteger(tokens[i + 1])); };

        if (word == "infinite") {
            l.infinite = true;
            break;
        }
        if (word == "depth" || word == "nodes" || word == "movetime") {
            if (!hasValue) return false;
            uint32_t& field = word == "depth"   ? l.depthLimit
                              : word == "nodes" ? l.nodeLimit
                                                : l.moveTime;
            field = value();
            break;
        }
        if (word == "movestogo" || word == "wtime" || word == "btime" || word == "mate") {
            if (!hasValue) return false;
            uint32_t& field = word == "mate"                     ? l.mate
                              : word == "movestogo"              ? l.movesToGo
                              : (word == "wtime") == whiteToMove ? l.myTime
                                                                 : l.oppTime;
            field = value();
            ++i;
            continue;
        }
        if ((word == "winc" && whiteToMove) || (word == "binc" && !whiteToMove)) {
            if (!hasValue) return false;
            l.increment = value();
            ++i;
        }
        // Anything else, "ponder" and the other side's increment included, is passed over.
    }
    // The time lost per move outside the engine (GUI, network) is never ours to spend. A clock
    // it swallows whole leaves 1 ms, which still caps the budget (0 would mean no clock).
    if (moveOverhead != 0 && l.myTime != 0)
        l.myTime = l.myTime > moveOverhead ? l.myTime - moveOverhead : 1;
    computeTimeBudget(l);
    return true;
}

bool goRequestsPonder(const std::vector<std::string>& tokens) {
    // Adapters put "ponder" where they like: first, or after the clocks.
    return findToken(tokens, 1, "ponder") < tokens.size();
}

int parseSearchMoves(const std::vector<std::string>& tokens, Position& pos, Move* moves) {
    int count = 0;
    for (size_t i = findToken(tokens, 1, "searchmoves") + 1; i < tokens.size(); ++i) {
        const Move m = parseMove(tokens[i], pos);
        if (m == NoMove) break;  // the list ends at the first word that is not a legal move
        if (std::find(moves, moves + count, m) == moves + count && count < MAX_MOVES)
            moves[count++] = m;
    }
    return count;
}
