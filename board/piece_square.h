// The (middlegame, endgame) pair every evaluation term is made of, and the piece-square table
// whose sums Position keeps up to date move by move. The evaluation derives the table from its
// weights (eval/tables.cpp); the board only reads it.
#pragma once
#include <cstdint>

struct ScorePair {
    int32_t mid;
    int32_t end;
};

inline ScorePair operator+(ScorePair a, ScorePair b) { return {a.mid + b.mid, a.end + b.end}; }
inline ScorePair operator-(ScorePair a, ScorePair b) { return {a.mid - b.mid, a.end - b.end}; }
inline ScorePair operator*(int n, ScorePair a) { return {n * a.mid, n * a.end}; }
inline ScorePair& operator+=(ScorePair& a, ScorePair b) { return a = a + b; }
inline ScorePair& operator-=(ScorePair& a, ScorePair b) { return a = a - b; }
inline bool operator==(ScorePair a, ScorePair b) { return a.mid == b.mid && a.end == b.end; }

// By piece code and square: material plus the square's bonus.
extern ScorePair PieceSquare[14][64];
