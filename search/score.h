// Score bands. Scores are in evaluation units (a pawn is about 100) from the side to move's
// view; a draw is 0. Mates and tablebase results sit in bands far above any evaluation.
#pragma once

// The side to move mated at ply p scores p - MateValue; mating at ply p scores MateValue - p.
constexpr int MateValue = 32767;
// No score lies outside +-InfiniteScore: the widest root window.
constexpr int InfiniteScore = MateValue;
// A mate found within the ply limit (128) scores at least this much; the output shows such
// scores as "mate N".
constexpr int MateInMaxPly = MateValue - 128;
// The transposition table keeps scores from here to MateValue relative to the storing node.
constexpr int MateStoreBound = 32718;
// Pruning that compares the static evaluation or a reduced search with beta runs only while
// beta lies within +-NotMateLimit.
constexpr int NotMateLimit = 32716;
// A tablebase win at ply p scores TbWinValue - p, a loss p - TbWinValue: below every mate.
constexpr int TbWinValue = 22639;

constexpr int mateIn(int ply) { return MateValue - ply; }
constexpr int matedIn(int ply) { return ply - MateValue; }
constexpr int tbWinIn(int ply) { return TbWinValue - ply; }
constexpr int tbLossIn(int ply) { return ply - TbWinValue; }
