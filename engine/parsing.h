// Parsing of command lines: the command word, tokens, numbers, the go limits and the search
// moves. Nothing here acts on a search object.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "board/position.h"
#include "search/limits.h"

enum class Command {
    None,
    Go,
    Position,
    SetOption,
    IsReady,
    Stop,
    PonderHit,
    Quit,
    NewGame,
    Uci,
    Tune,
    Eval
};

// The command a line starts with; the first word of the recognition order that stands at
// position 0 wins ("ucinewgame" before "uci"), nothing is required after the word.
Command recognizeCommand(const std::string& line);

// Splits at every character of `delimiters`; runs of delimiters give no empty tokens.
std::vector<std::string> tokenize(const std::string& line, const std::string& delimiters);

// The index of the first token equal to `word` at or after `from`; tokens.size() if none.
size_t findToken(const std::vector<std::string>& tokens, size_t from, const char* word);

// Decimal number as the C library reads it (leading white space, optional sign, leading
// digits; none gives 0), saturated to the 32-bit signed range instead of overflowing.
int32_t parseInteger(const std::string& text);

// Fills `limits` from the go tokens; false when a keyword lacks its value. The Move Overhead
// (ms) is taken off the side to move's clock before the budget is computed.
bool parseGoLimits(const std::vector<std::string>& tokens, bool whiteToMove, SearchLimits& limits,
                   uint32_t moveOverhead = 0);

// Whether the go tokens ask for a ponder search: "ponder" anywhere after "go".
bool goRequestsPonder(const std::vector<std::string>& tokens);

// The legal moves listed after "searchmoves" (up to the first word that is not one), without
// repeats, into `moves` (room for MAX_MOVES); returns their count, 0 when none is given.
int parseSearchMoves(const std::vector<std::string>& tokens, Position& pos, Move* moves);
