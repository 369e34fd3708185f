// Training positions from the engine's own games: self-play at a small node count from a book
// of openings, clear results adjudicated, quiet positions sampled and labelled with the
// result, in the format the tuners read; or every quiet position kept with its search score,
// for training a network.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "control/search.h"

struct SelfPlaySettings {
    int nodes = 5000;         // nodes a move, varied at random by up to a quarter either way
    int samplesPerGame = 16;  // most positions kept from one game, chosen at random
    int firstSamplePly = 16;  // the opening plies are the book's, not the engine's
    int quietMargin = 30;     // largest gap between the static evaluation and the quiescence
                              // score of a kept position, centipawns
    int winScore = 1000;      // a game is won once the score stays at least this high ...
    int winPlies = 8;         // ... for this many plies in a row (both sides agree)
    int drawScore = 8;        // a game is drawn once the score stays within this of zero ...
    int drawPlies = 12;       // ... for this many plies in a row ...
    int drawFromPly = 80;     // ... from this game ply on
    int maxPlies = 400;       // a game this long is a draw
    int randomPlies = 0;      // uniformly random legal moves played after the opening ...
    int randomMargin = 400;   // ... redrawn while the quiescence score is further from zero
    bool keepScored = false;  // keep every quiet position with its score instead of samples
};

// A position as it stood before a move, with the search's score from the side to move's view.
struct ScoredPosition {
    Piece board[64];
    Color side;
    int16_t score;
    uint8_t fifty;  // half-moves since the last capture or pawn move, at most 255
};

struct SelfPlayGame {
    double result = 0.5;                 // White's score: 1, 0.5 or 0
    const char* ending = "";             // why the game ended
    int plies = 0;                       // plies played from the opening
    std::vector<std::string> samples;    // FENs of the kept positions
    std::vector<ScoredPosition> scored;  // with keepScored: every quiet searched position
};

// Plays one game from `opening` with both sides searched by `search` (a main object without
// workers; the shared transposition table is used as it is) and samples quiet positions from
// it. A position is a candidate when it comes after firstSamplePly, its side to move is not in
// check, the move the search chose is neither a capture nor a promotion, the score is no mate,
// and the static evaluation lies within quietMargin of the quiescence score. The game ends by
// the rules, by adjudication or after maxPlies. An opening that setFen rejects gives a game
// of no plies and no samples.
//
// With keepScored no samples are drawn: every searched position whose side to move is not in
// check, whose chosen move neither captures nor promotes and whose score is no mate goes to
// `scored`, from the first ply on. With randomPlies the game starts that many random legal
// moves past the opening; a walk that ends the game or leaves a quiescence score beyond
// randomMargin is drawn again (a few times, then the opening is played as it is). The plies
// count from the end of the random walk.
SelfPlayGame playSelfPlayGame(Search& search, const std::string& opening,
                              const SelfPlaySettings& settings, uint64_t& random);

// One line of a positions file: "1", "0" or "=" (White's result), a space and the FEN.
std::string positionLine(double result, const std::string& fen);

// The first four fields of an EPD or FEN line, with its two move counters: a FEN's own, or an
// EPD line's hmvc and fmvn operations, "0" and "1" for what is missing. Empty for a line with
// fewer than four fields.
std::string openingFen(const std::string& line);
