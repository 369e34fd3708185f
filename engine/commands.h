// The UCI command loop: reading lines, recognising commands and the handlers that act on the
// main search object (positions, go, isready, stop, ponderhit, quit, ucinewgame).
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "board/position.h"
#include "control/limits.h"

struct Search;

constexpr const char* EngineVersion = "2.3.1";

// Longest input line kept; the rest of a longer line is read and dropped.
constexpr size_t MAX_LINE = 1 << 20;
// When a game's undo stack grows this long, all but the newest HISTORY_KEEP records are
// dropped before the next move, leaving room for a full-depth search on top of the game.
constexpr int HISTORY_LIMIT = UNDO_CAPACITY - 128 - 8;  // a search reaches 128 plies at most
constexpr int HISTORY_KEEP = 200;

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

// Decimal number as the C library reads it (leading white space, optional sign, leading
// digits; none gives 0), saturated to the 32-bit signed range instead of overflowing.
int32_t parseInteger(const std::string& text);

// Reads one line without its line feed (and without a trailing carriage return). At most
// MAX_LINE characters are kept. False at end of input with nothing read.
bool readLine(std::FILE* in, std::string& line);

// Fills `limits` from the go tokens; false when a keyword lacks its value. The Move Overhead
// (ms) is taken off the side to move's clock before the budget is computed.
bool parseGoLimits(const std::vector<std::string>& tokens, bool whiteToMove, SearchLimits& limits,
                   uint32_t moveOverhead = 0);

// Whether the go tokens ask for a ponder search: "ponder" anywhere after "go".
bool goRequestsPonder(const std::vector<std::string>& tokens);

// The legal moves listed after "searchmoves" (up to the first word that is not one), without
// repeats, into `moves` (room for MAX_MOVES); returns their count, 0 when none is given.
int parseSearchMoves(const std::vector<std::string>& tokens, Position& pos, Move* moves);

// Ends a running search (as stop does) and waits until every search thread is idle, so
// that positions, tables and workers can be changed safely.
void waitForSearchEnd(Search& main);

void goCommand(Search& main, const std::vector<std::string>& tokens);
void positionCommand(Search& main, const std::vector<std::string>& tokens);
void applyMoveAllThreads(Search& main, Move move);
void isReadyCommand(Search& main);
void stopCommand(Search& main);
void ponderHitCommand(Search& main);
void newGame(Search& main);

// Runs the handler of one input line.
void executeLine(Search& main, const std::string& line);

// Banner, the initial transposition table, then commands until quit or end of input.
// Returns 1 only when the initial table cannot be allocated.
int commandLoop(Search& main);
