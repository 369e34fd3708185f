// What the main search thread writes: info lines, the bestmove line, the game-result line,
// and the test whether the root position needs a search at all.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "board/position.h"
#include "control/wdl.h"

// "score cp N" or "score mate [-]N" for a score from the side to move's view.
std::string scoreText(int score);

// What an info line's score says about the root: its value, or a bound on it from a root
// search that failed high (lower) or low (upper) and was cut short before its re-search
// ended; NoScore for a line whose move no finished root search has scored.
enum class ScoreKind : uint8_t { Exact, LowerBound, UpperBound, NoScore };

// A multiPv of K > 0 adds "multipv K" after the seldepth (MultiPV searches); 0 leaves it out.
// A bound adds "lowerbound" or "upperbound" after the score; a win/draw/loss estimate
// (UCI_ShowWDL) adds "wdl W D L" after that. A line with NoScore has neither.
std::string infoLine(int depth, int selDepth, int score, const Move* pv, int pvLength,
                     Move bestMove, uint64_t nodes, uint64_t tbHits, uint64_t nps, uint32_t elapsed,
                     int multiPv = 0, std::optional<Wdl> wdl = std::nullopt,
                     ScoreKind kind = ScoreKind::Exact);
void printInfo(int depth, int selDepth, int score, const Move* pv, int pvLength, Move bestMove,
               uint64_t nodes, uint64_t tbHits, uint64_t nps, uint32_t elapsed, int multiPv = 0,
               std::optional<Wdl> wdl = std::nullopt, ScoreKind kind = ScoreKind::Exact);

// The moves of a principal variation from `pos` that a game can still reach: the line ends
// with the move after which the fifty-move rule or a threefold repetition ends the game (and
// before a move that is not legal, which a searched line never holds). The position is left
// as it was.
int reachableLength(Position& pos, const Move* pv, int pvLength);

// The bestmove line. A ponder move of 0 asks for one to be found: the second legal reply to
// the best move, or the only one. A best move of 0 (no legal move) gives "bestmove (none)".
// The position is left as it was.
std::string bestMoveLine(Position& pos, Move best, Move ponder);
void printBestMove(Position& pos, Move best, Move ponder);

struct GameResult {
    bool finished;
    const char* result;   // "1-0", "0-1", "1/2-1/2"; "" while the game goes on
    const char* comment;  // "{White mates}" ...
    int legalMoves;       // counted up to 2
};

// Whether the game is over at this position. Stores the second legal move in generation order
// (or the only one) into `bestMove`; leaves it alone when there is no legal move.
GameResult gameResult(Position& pos, Move& bestMove);

// The result line followed by an empty line.
void printResult(const char* result, const char* comment);
