// (middlegame, endgame) tables derived from Weights; the evaluation reads only these.
#pragma once
#include <cstdint>
#include <vector>

#include "board/piece_square.h"

// PieceSquare, which Position reads too, is declared with ScorePair in board/.
extern ScorePair PawnPassed[64], PawnPassedBlocked[64], PawnPassedFree[64], PawnConnectedFree[64];
extern ScorePair PawnDoubled[64], PawnIsolated[64], PawnDoubledIsolated[64], PawnBlocked[64];
extern ScorePair PawnFence[64];
extern ScorePair KnightStrong[64], KnightForpost[64], BishopStrong[64];
extern ScorePair KnightKingDist[10], BishopKingDist[10], RookKingDist[10], QueenKingDist[10];
extern ScorePair KingPassedDist[10], KingPawnShield[10], KingPawnStorm[10];
extern ScorePair KnightMobility[9], BishopMobility[14], RookMobility[15], QueenMobility[28];
extern ScorePair AttackKingZone[4];
extern ScorePair PawnOnBiColor, KnightAndQueen, BishopAndRook, RookOpen, Rook7th, Queen7th;
extern ScorePair AttackStronger, AttackCenter, ConnectedRooks, BishopsPair, RooksPair;
extern ScorePair KnightsPair, Tempo;

// Copies source into Weights (a no-op when it is Weights) and rebuilds every table.
void deriveEvalTables(const std::vector<int32_t>& source);

// Where an entry of the tables above comes from: entry = sign x (Weights[mid], Weights[end]) +
// constant. mid and end are -1 for entries that no weight reaches (pawn rows on ranks 8 and 1);
// the constant is the material of a piece-square entry. Returns false for an address outside
// the tables.
struct EntrySource {
    int32_t mid;
    int32_t end;
    int32_t sign;
    ScorePair constant;
};
bool describeTableEntry(const ScorePair* entry, EntrySource& source);
