// Scored positions for the tuner: one FEN and the result of the game it comes from.
#pragma once
#include <string>
#include <vector>

constexpr int MAX_FEN = 127;  // longest FEN text a record holds

// A fixed-size record, so that a chunk of positions is copied to a worker in one block.
struct TuningRecord {
    double result;          // 1.0 White won, 0.0 White lost, 0.5 draw
    char fen[MAX_FEN + 1];  // NUL-terminated
};

// Reads "<result> <FEN>" lines in file order, dropping repeated FEN texts (the first line
// counts). A missing file gives no positions. A bad result character or an overlong FEN is
// reported and ends the program.
std::vector<TuningRecord> loadPositions(const std::string& fileName = "positions.fen");

// A record whose FEN the board refuses ends the tuning: "Invalid fen ..." is printed once,
// however many threads meet bad records at the same time, and the program ends with status 1.
[[noreturn]] void rejectFen(const std::string& text);
