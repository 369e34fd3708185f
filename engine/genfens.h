// genfens: starting positions for self-play data, as a distributed tester asks for them on the
// engine's command line ("genfens N seed S book B"). Each position is a few random legal plies
// from the start position or from a random line of an opening book, kept only when the game
// goes on and a short search finds it roughly balanced. The same request gives the same
// positions on every machine and in every build: the random numbers come from the engine's own
// generator, and the search is one thread to a fixed depth on a fresh table.
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

constexpr int GENFENS_PLIES = 8;        // random plies from the start position: 8 or 9
constexpr int GENFENS_BOOK_PLIES = 2;   // random plies after a book line: 2 or 3
constexpr int GENFENS_DEPTH = 8;        // depth of the balance search
constexpr int GENFENS_MAX_SCORE = 400;  // largest |score| kept, centipawns, side to move's view
constexpr int GENFENS_HASH_MB = 4;      // transposition table of the balance search
constexpr int GENFENS_MAX_COUNT = 10000000;
constexpr int GENFENS_TRIES = 100;  // candidates tried per position asked for, at most

struct GenfensRequest {
    int count = 0;
    uint64_t seed = 0;
    std::string book;  // empty for none
};

// "genfens N seed S book B [EXTRA ...]": N from 1 to GENFENS_MAX_COUNT, S an unsigned
// decimal, B "None" or a file name. Words after the book are accepted and ignored. False,
// with a message, for anything else.
bool parseGenfens(const std::vector<std::string>& tokens, GenfensRequest& request,
                  std::string& error);

// An opening book on disk: where each of its positions starts. Only the lines drawn are read
// again, so a book of millions of lines costs a few bytes a line.
struct GenfensBook {
    std::FILE* file = nullptr;
    std::vector<uint64_t> offsets;  // of the non-blank lines

    GenfensBook() = default;
    ~GenfensBook();
    GenfensBook(const GenfensBook&) = delete;
    GenfensBook& operator=(const GenfensBook&) = delete;

    // The FEN of position i, its counters taken from the EPD operations when it has them.
    std::string fen(size_t i) const;
};

// Opens the book: one position a line (a FEN, or EPD with hmvc/fmvn operations), blank lines
// skipped, every line checked. False, with a message naming the file and line, when the file
// cannot be read, a line is no position the board accepts, or there is none.
bool openBook(const std::string& file, bool chess960, GenfensBook& book, std::string& error);

// Produces the positions one by one, handing each FEN to `emit` as soon as it is found.
// False, with a message, when the book is bad, the table cannot be had, or GENFENS_TRIES
// candidates per position asked for did not give them all (a book of lost positions). Uses the
// global transposition table (resized, then given back its old size) and prints nothing.
bool generateFens(const GenfensRequest& request, bool chess960,
                  const std::function<void(const std::string&)>& emit, std::string& error);
