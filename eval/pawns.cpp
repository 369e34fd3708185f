#include "eval/pawns.h"

#include <algorithm>

#include "board/attacks.h"
#include "board/bitops.h"

namespace {

constexpr Bitboard FileA = 0x8080808080808080ULL;
constexpr Bitboard FileH = 0x0101010101010101ULL;
constexpr Bitboard LightSquares = 0xAA55AA55AA55AA55ULL;  // row + file even, a8 light

constexpr Bitboard fileMask(int f) { return FileA >> f; }

Bitboard adjacentFiles(int f) {
    return (f > 0 ? fileMask(f - 1) : 0) | (f < 7 ? fileMask(f + 1) : 0);
}

// Squares on the rows before row r (towards rank 8), and after it (towards rank 1).
Bitboard rowsBefore(int r) { return r == 0 ? 0 : ~0ULL << (64 - 8 * r); }
Bitboard rowsAfter(int r) { return r == 7 ? 0 : (1ULL << (56 - 8 * r)) - 1; }

// Squares diagonally in front of a colour's pawns.
Bitboard whitePawnAttacks(Bitboard pawns) {
    return ((pawns << 9) & ~FileH) | ((pawns << 7) & ~FileA);
}
Bitboard blackPawnAttacks(Bitboard pawns) {
    return ((pawns >> 9) & ~FileA) | ((pawns >> 7) & ~FileH);
}

// Everything one colour's pawns score, from that colour's own point of view.
template <bool Listed, Color C>
ScorePair scorePawns(const Position& pos, const PawnEntry& entry, Bitboard occupancy,
                     EvalTerms* terms) {
    constexpr Color c = C, enemy = C ^ 1;
    const Bitboard own = pos.pieceBB[Pawn | c];
    const Bitboard enemyPawns = pos.pieceBB[Pawn | enemy];
    constexpr int flip = c == White ? 0 : 56;
    constexpr int forward = c == White ? -8 : 8;
    constexpr Direction ahead = c == White ? North : South;
    constexpr int sign = c == White ? 1 : -1;  // Black's terms are subtracted by the caller
    ScorePair sum = {0, 0};

    for (Bitboard b = entry.passed[c]; b;) {
        const int s = popSquare(b);
        const int rs = s ^ flip;
        const int front = s + forward;
        const bool clearAhead = (Ray[s][ahead] & occupancy) == 0;
        sum += noteTerm<Listed>(terms, PawnPassed[rs], sign);
        if (occupancy & squareBB(front))
            sum += noteTerm<Listed>(terms, PawnPassedBlocked[rs], sign);
        else if (clearAhead)
            sum += noteTerm<Listed>(terms, PawnPassedFree[rs], sign);
        // Two passed pawns side by side with an open road run each other home.
        if ((PawnNeighbours[s] & entry.passed[c]) && clearAhead)
            sum += noteTerm<Listed>(terms, PawnConnectedFree[rs], sign);
        // The square in front matters most: the enemy king wants to be near it, ours too.
        sum += noteTerm<Listed>(terms, KingPassedDist[distanceClass(front, pos.king[enemy])], sign);
        sum -= noteTerm<Listed>(terms, KingPassedDist[distanceClass(front, pos.king[c])], -sign);
    }
    for (Bitboard b = entry.doubled[c]; b;)
        sum += noteTerm<Listed>(terms, PawnDoubled[popSquare(b) ^ flip], sign);
    for (Bitboard b = entry.isolated[c]; b;)
        sum += noteTerm<Listed>(terms, PawnIsolated[popSquare(b) ^ flip], sign);
    for (Bitboard b = entry.doubled[c] & entry.isolated[c]; b;)
        sum += noteTerm<Listed>(terms, PawnDoubledIsolated[popSquare(b) ^ flip], sign);

    // Pawns whose square in front is taken, and pawns rammed head-on by an enemy pawn.
    const Bitboard blocked = own & (c == White ? occupancy >> 8 : occupancy << 8);
    const Bitboard fenced = own & (c == White ? enemyPawns >> 8 : enemyPawns << 8);
    for (Bitboard b = blocked; b;)
        sum += noteTerm<Listed>(terms, PawnBlocked[popSquare(b) ^ flip], sign);
    for (Bitboard b = fenced; b;)
        sum += noteTerm<Listed>(terms, PawnFence[popSquare(b) ^ flip], sign);

    // A lone bishop is hampered by its own pawns on its square colour.
    if (pos.pieceCount[Bishop | c] == 1) {
        const Bitboard bishop = pos.pieceBB[Bishop | c];
        const Bitboard colour = (bishop & LightSquares) ? LightSquares : ~LightSquares;
        const int n = popCount(own & colour);
        sum += n * noteTerm<Listed>(terms, PawnOnBiColor, sign * n);
    }
    return sum;
}

template <bool Listed>
PawnEval scoreStructure(Position& pos, Bitboard occupancy, AttackMaps& maps, EvalTerms* terms) {
    const PawnEntry& entry = probePawnEntry(pos);
    maps.pawn[White] = whitePawnAttacks(pos.pieceBB[WhitePawn]);
    maps.pawn[Black] = blackPawnAttacks(pos.pieceBB[BlackPawn]);
    const ScorePair score = scorePawns<Listed, White>(pos, entry, occupancy, terms) -
                            scorePawns<Listed, Black>(pos, entry, occupancy, terms);
    return {score, &entry};
}

}  // namespace

const uint8_t IntSqrt[100] = {0, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4,
                              4, 4, 4, 4, 4, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 6, 6, 6, 6,
                              6, 6, 6, 6, 6, 6, 6, 6, 6, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
                              7, 7, 7, 7, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8,
                              8, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};

void buildPawnEntry(PawnEntry& entry, const Position& pos) {
    entry.entryKey = pos.pawnHash;
    for (PawnFileSlot& slot : entry.fileSlot)
        slot = {0, 7};
    const Bitboard white = pos.pieceBB[WhitePawn];
    const Bitboard black = pos.pieceBB[BlackPawn];
    PawnFileSlot* file = entry.fileSlot + 1;  // file[f] describes file f; file[-1], file[8] edges

    for (Bitboard b = white; b;) {
        const int s = popSquare(b);
        int8_t& rear = file[squareColumn(s)].whiteRear;
        rear = std::max<int8_t>(rear, int8_t(squareRow(s)));
    }
    for (Bitboard b = black; b;) {
        const int s = popSquare(b);
        int8_t& rear = file[squareColumn(s)].blackRear;
        rear = std::min<int8_t>(rear, int8_t(squareRow(s)));
    }

    Bitboard passed[2] = {0, 0}, doubled[2] = {0, 0}, isolated[2] = {0, 0};
    Bitboard strong[2] = {whitePawnAttacks(white), blackPawnAttacks(black)};

    for (Bitboard b = white; b;) {
        const int s = popSquare(b);
        const int r = squareRow(s), f = squareColumn(s);
        // Passed: no enemy pawn ahead on its own file or on a row ahead on an adjacent file.
        if (r < file[f].blackRear && r <= file[f - 1].blackRear && r <= file[f + 1].blackRear)
            passed[White] |= squareBB(s);
        if (r != file[f].whiteRear) doubled[White] |= squareBB(s);
        if (file[f - 1].whiteRear == 0 && file[f + 1].whiteRear == 0)
            isolated[White] |= squareBB(s);
        // Every square this pawn attacks now or after advancing is no outpost for Black.
        strong[Black] &= ~(adjacentFiles(f) & rowsBefore(r));
    }
    for (Bitboard b = black; b;) {
        const int s = popSquare(b);
        const int r = squareRow(s), f = squareColumn(s);
        if (r > file[f].whiteRear && r >= file[f - 1].whiteRear && r >= file[f + 1].whiteRear)
            passed[Black] |= squareBB(s);
        if (r != file[f].blackRear) doubled[Black] |= squareBB(s);
        if (file[f - 1].blackRear == 7 && file[f + 1].blackRear == 7)
            isolated[Black] |= squareBB(s);
        strong[White] &= ~(adjacentFiles(f) & rowsAfter(r));
    }

    for (Color c : {White, Black}) {
        entry.passed[c] = passed[c];
        entry.doubled[c] = doubled[c];
        entry.isolated[c] = isolated[c];
        entry.strongSquares[c] = strong[c];
    }
}

PawnEntry& probePawnEntry(Position& pos) {
    PawnEntry& entry = pos.pawnTable[pos.pawnHash & (PAWN_TABLE_SIZE - 1)];
    if (entry.entryKey != pos.pawnHash) buildPawnEntry(entry, pos);
    return entry;
}

PawnEval evaluatePawns(Position& pos, Bitboard occupancy, AttackMaps& maps) {
    return scoreStructure<false>(pos, occupancy, maps, nullptr);
}

PawnEval evaluatePawns(Position& pos, Bitboard occupancy, AttackMaps& maps, EvalTerms& terms) {
    return scoreStructure<true>(pos, occupancy, maps, &terms);
}
