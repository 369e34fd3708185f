// Games in PGN, read one at a time from a stream of any size, replayed on a position, and the
// quiet test that picks the positions the tuners learn from. Any writer's PGN is read: tag
// pairs, SAN with check and annotation marks, comments, NAGs, nested variations (skipped),
// FEN/SetUp and Variant tags (Chess960), escape lines.
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "board/position.h"

struct Search;

constexpr int MAX_GAME_PLIES = 4096;  // a longer main line is taken for damage
constexpr int MAX_TAGS = 256;         // tag pairs kept per game
constexpr size_t MAX_TOKEN = 256;     // longest movetext token or tag value

struct PgnGame {
    int64_t number = 0;  // counted from 1 in the stream, damaged games included
    std::vector<std::pair<std::string, std::string>> tags;
    std::vector<std::string> moves;  // the main line's moves as written, marks stripped
    std::vector<std::string> notes;  // beside each move, the start of the first comment after
                                     // it ("" for none), at most MAX_TOKEN characters
    std::string marker;              // termination marker: "1-0", "0-1", "1/2-1/2", "*", or none
    std::string damage;              // why the text is not a readable game; empty when it is

    // The value of a tag, empty when it is absent.
    std::string tag(const std::string& name) const;
};

// Reads a stream game by game, holding one game in memory at a time.
struct PgnReader {
    explicit PgnReader(std::FILE* input) : in(input) {}

    // The next game, damaged or not; false once the stream holds no more.
    bool next(PgnGame& game);
    uint64_t bytesRead() const { return consumed; }

private:
    int get();
    int peek();
    void readTag(PgnGame& game);
    bool lookAhead(size_t n);  // at least n characters in the buffer, unless the stream ends
    bool atTagLine();          // after a line feed: the line starts a tag pair

    std::FILE* in;
    char buffer[1 << 16];
    size_t length = 0, at = 0;
    uint64_t consumed = 0;
    int64_t games = 0;
    bool lineStart = true;
    bool pendingTag = false;  // a '[' that began the next game has been read
};

// The game's result from White's view: 1, 0.5 or 0; -1 when it has none ("*", no marker and
// no Result tag) and -2 when the marker and the Result tag disagree.
double gameResultOf(const PgnGame& game);

// The game's first position (its FEN tag or the start position; Chess960 rules when the
// Variant tag names Chess960 or Fischer Random), then each move of the main line: `visit` is
// called on the position before the move is played, with the move. False, with the reason,
// for an unknown variant, a FEN the board refuses, or a move that is not legal.
bool replayGame(const PgnGame& game, Position& pos,
                const std::function<void(Position&, Move, int)>& visit, std::string& error);

// A move in SAN as any writer spells it (Nbd7, N1d2, Qh4xe1, exd6, e8=Q, e8Q, O-O, 0-0-0) or
// in coordinates (e2e4); NoMove when it is no legal move or ambiguous.
Move parseSan(const std::string& text, Position& pos);

// The engine score at the start of a move comment, as testers write it after each move:
// "+0.25/14 0.52s", "-1.50/12", "0.00" (pawns from the mover's view, the depth optional).
// False for a comment without one, such as "book", and for mate scores ("+M3/5", "#-4").
bool commentScore(const std::string& comment, int& centipawns);

// Whether the search's position is one to tune on, given the move played from it: the side to
// move is not in check, the move neither captures nor promotes, and a quiescence search
// leaves the static evaluation unchanged (no capture sequence changes the verdict). The
// quiescence search reads the transposition table: keep it empty for a verdict that depends
// on the position alone.
bool isQuietPosition(Search& search, Move played);
