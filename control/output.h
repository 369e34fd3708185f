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

// A multiPv of K > 0 adds "multipv K" after the seldepth (MultiPV searches); 0 leaves it out.
// A win/draw/loss estimate (UCI_ShowWDL) adds "wdl W D L" after the score.
std::string infoLine(int depth, int selDepth, int score, const Move* pv, int pvLength,
                     Move bestMove, uint64_t nodes, uint64_t tbHits, uint64_t nps, uint32_t elapsed,
                     int multiPv = 0, std::optional<Wdl> wdl = std::nullopt);
void printInfo(int depth, int selDepth, int score, const Move* pv, int pvLength, Move bestMove,
               uint64_t nodes, uint64_t tbHits, uint64_t nps, uint32_t elapsed, int multiPv = 0,
               std::optional<Wdl> wdl = std::nullopt);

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
