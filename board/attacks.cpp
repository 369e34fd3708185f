// The attack tables, built once at start-up. Sliding pieces use magic bitboards: the blockers
// on a square's rays, multiplied by that square's magic number, bring their bits together at
// the top of the product, which then indexes the square's slice of one shared table of
// precomputed attack sets. A lookup is a mask, a multiply, a shift and a load.
#include "board/attacks.h"

#include "board/bitops.h"

Bitboard SquareBB[64];
Bitboard KnightAttacks[64];
Bitboard KingAttacks[64];
Bitboard PawnAttacks[64][2];
Bitboard Ray[64][8];
Bitboard Between[64][64];
Bitboard BishopEmpty[64];
Bitboard RookEmpty[64];
Bitboard PawnNeighbours[64];

// clang-format off
const Square RelativeSquare[2][64] = {
    {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
     16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31,
     32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47,
     48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63},
    {56, 57, 58, 59, 60, 61, 62, 63, 48, 49, 50, 51, 52, 53, 54, 55,
     40, 41, 42, 43, 44, 45, 46, 47, 32, 33, 34, 35, 36, 37, 38, 39,
     24, 25, 26, 27, 28, 29, 30, 31, 16, 17, 18, 19, 20, 21, 22, 23,
     8,  9,  10, 11, 12, 13, 14, 15, 0,  1,  2,  3,  4,  5,  6,  7},
};
// clang-format on

// Magic multipliers, one per square, found offline: for each square, every subset of its
// relevant blockers maps to an index whose table entry is right for all subsets that share it.
const Bitboard BishopMagic[64] = {
    0x0040010202020020, 0x0800080801080200, 0x4000000802080600, 0x1040010010020200,
    0x0800000400841400, 0x0081000021080800, 0x000000208404A000, 0x0001010100A00400,
    0x0008020802006000, 0x0020021022008000, 0x0040401002048000, 0x0004000420820100,
    0x020400020A020000, 0x1800002108080000, 0x0000804410044000, 0x0002011012100000,
    0x8001010401000080, 0x0002040800800201, 0x0001010101004200, 0x004002020A000400,
    0x0001204200800800, 0x0402020022000400, 0x0004030110000800, 0x2008040220000800,
    0x0008004880010080, 0x0010040840008200, 0x0002020201004800, 0x00040100100400C0,
    0x00C0020080080080, 0x0002010440100040, 0x0804100200040400, 0x8008201000080200,
    0x0002028000208800, 0x0001040000420802, 0x0042020000480200, 0x0002840000822000,
    0x0021004004040002, 0x0002440008002400, 0x4002020020040400, 0x0002200008208400,
    0x0000400205008800, 0x0002000108010C00, 0x0000200410080810, 0x0001008090400100,
    0x0048000082004100, 0x0010001800202020, 0x0003001010020080, 0x1004001004100400,
    0x0000082082101000, 0x0000010090104800, 0x0000011120104000, 0x0010111040080000,
    0x4040044400800000, 0x0000040404004102, 0x0000600204004080, 0x0000040806080200,
    0x0000802101104000, 0x0001042120080000, 0x0001042084100000, 0x0001104044000020,
    0x00080A0020004004, 0x0104041400400000, 0x0020050200810000, 0x0020040102002200,
};

const Bitboard RookMagic[64] = {
    0x8000040020408102, 0x0000100088030204, 0x0041000400020881, 0x0002000810210402,
    0x00010008A0100005, 0x0000081040208202, 0x0000208411004001, 0x0002008100104022,
    0x0000048500440200, 0x0081001200040300, 0x1000800200140180, 0x0010110500080100,
    0x1040880010008080, 0x1001110040200100, 0x0400200080400580, 0x0100800040016080,
    0x0000018420420001, 0x000001100884000A, 0x0024008006008004, 0x8048008004008008,
    0x020040100A020020, 0x021000240800A000, 0x8000A01000484000, 0x0004208040048010,
    0x0000010046000284, 0x0002009102000408, 0x0005004803000400, 0x0001800800805400,
    0x1024100080800800, 0x0030809000802000, 0x0840100800200060, 0x0500814000800020,
    0x0000010200208444, 0x0010010400081082, 0x8000120080440080, 0x2401001100080004,
    0x2000210100281000, 0x0003100080200084, 0x0014401080200080, 0x001080208000400C,
    0x0000120000428104, 0x0042040010080201, 0x0000808064004200, 0x0814010100080010,
    0x0002020008304020, 0x1080808020005000, 0x000040C000E01000, 0x088080800020C000,
    0x4200800080044100, 0x000300020011000C, 0x0042000200281004, 0x1280800800040080,
    0x4000805000080280, 0x4040802000805000, 0x0001004000208109, 0x0000801084400120,
    0x1080050000402080, 0x0C80220001000080, 0x0500280100040002, 0x0280120400800800,
    0x0080041000480082, 0x0100090040122000, 0x0040011000442004, 0x0280008040002110,
};

Bitboard BishopMask[64];
Bitboard RookMask[64];
int BishopBits[64];
int RookBits[64];
int BishopShift[64];
int RookShift[64];
int BishopOffset[64];
int RookOffset[64];
Bitboard BishopTable[5248];
Bitboard RookTable[102400];

namespace {

// One step of a whole bitboard in a direction; squares leaving the board vanish.
Bitboard shiftBB(Bitboard b, int d) {
    switch (d) {
    case East: return (b >> 1) & 0x7F7F7F7F7F7F7F7FULL;
    case NorthEast: return (b & 0x00FEFEFEFEFEFEFEULL) << 7;
    case North: return b << 8;
    case NorthWest: return (b & 0xFFFF7F7F7F7F7F7FULL) << 9;
    case West: return (b & 0xFF7F7F7F7F7F7F7FULL) << 1;
    case SouthWest: return (b >> 7) & 0x00FEFEFEFEFEFEFEULL;
    case South: return b >> 8;
    default: return (b >> 9) & 0x007F7F7F7F7F7F7FULL;
    }
}

// Walks the directions from s, stopping after the first occupied square of each.
Bitboard slowSlide(int s, Bitboard occ, int firstDir) {
    Bitboard result = 0;
    for (int d = firstDir; d < 8; d += 2) {
        Bitboard b = SquareBB[s];
        while ((b = shiftBB(b, d)) != 0) {
            result |= b;
            if (b & occ) break;
        }
    }
    return result;
}

// Relevant occupancy: each ray of the piece without its edge square. A piece on the last square
// of a ray changes nothing, since the ray ends there anyway; leaving it out halves the table
// for every such ray.
Bitboard relevantMask(int s, int firstDir) {
    Bitboard mask = 0;
    for (int d = firstDir; d < 8; d += 2) {
        Bitboard ray = Ray[s][d];
        Bitboard b = SquareBB[s];
        while ((b = shiftBB(b, d)) != 0)
            if (shiftBB(b, d) == 0) ray &= ~b;  // the last square before the edge
        mask |= ray;
    }
    return mask;
}

// Every subset of the mask, taken as the blockers (the m-th subset holds the mask squares
// whose bit k is set in m), stores the attacks a slow walk finds under its magic index.
void fillSliderTable(int s, Bitboard mask, int bits, Bitboard magic, int shift, int offset,
                     int firstDir, Bitboard* table) {
    Square squares[12];
    int n = 0;
    for (Bitboard b = mask; b;)
        squares[n++] = popSquare(b);
    for (int m = 0; m < (1 << bits); m++) {
        Bitboard occ = 0;
        for (int k = 0; k < n; k++)
            if (m & (1 << k)) occ |= SquareBB[squares[k]];
        table[offset + int((occ * magic) >> shift)] = slowSlide(s, occ, firstDir);
    }
}

}  // namespace

void initBitboards() {
    for (int s = 0; s < 64; s++)
        SquareBB[s] = 0x8000000000000000ULL >> s;

    for (int s = 0; s < 64; s++) {
        for (int t = 0; t < 64; t++)
            Between[s][t] = 0;
        for (int d = 0; d < 8; d++) {
            Bitboard collected = 0;
            Bitboard b = SquareBB[s];
            while ((b = shiftBB(b, d)) != 0) {
                Between[s][lsbSquare(b)] = collected;
                collected |= b;
            }
            Ray[s][d] = collected;
        }
        RookEmpty[s] = Ray[s][East] | Ray[s][North] | Ray[s][West] | Ray[s][South];
        BishopEmpty[s] =
            Ray[s][NorthEast] | Ray[s][NorthWest] | Ray[s][SouthWest] | Ray[s][SouthEast];

        Bitboard b = SquareBB[s];
        Bitboard east = shiftBB(b, East), west = shiftBB(b, West);
        Bitboard eastWest = east | west;
        KingAttacks[s] = eastWest | shiftBB(b | eastWest, North) | shiftBB(b | eastWest, South);
        Bitboard east2 = shiftBB(east, East), west2 = shiftBB(west, West);
        Bitboard one = east | west, two = east2 | west2;
        // Two files sideways and one rank, or one file sideways and two ranks.
        KnightAttacks[s] = shiftBB(two, North) | shiftBB(two, South) |
                           shiftBB(shiftBB(one, North), North) |
                           shiftBB(shiftBB(one, South), South);
        PawnAttacks[s][White] = shiftBB(b, NorthEast) | shiftBB(b, NorthWest);
        PawnAttacks[s][Black] = shiftBB(b, SouthEast) | shiftBB(b, SouthWest);
    }

    for (int s = 0; s < 64; s++) {
        Bitboard sides = shiftBB(SquareBB[s], East) | shiftBB(SquareBB[s], West);
        sides |= shiftBB(sides, North);
        sides |= shiftBB(sides, South);
        PawnNeighbours[s] = sides;
    }

    int bishopTotal = 0, rookTotal = 0;
    for (int s = 0; s < 64; s++) {
        BishopMask[s] = relevantMask(s, NorthEast);
        RookMask[s] = relevantMask(s, East);
        BishopBits[s] = popCount(BishopMask[s]);
        RookBits[s] = popCount(RookMask[s]);
        BishopShift[s] = 64 - BishopBits[s];
        RookShift[s] = 64 - RookBits[s];
        BishopOffset[s] = bishopTotal;
        RookOffset[s] = rookTotal;
        bishopTotal += 1 << BishopBits[s];
        rookTotal += 1 << RookBits[s];
    }

    for (int s = 0; s < 64; s++)
        fillSliderTable(s, BishopMask[s], BishopBits[s], BishopMagic[s], BishopShift[s],
                        BishopOffset[s], NorthEast, BishopTable);
    for (int s = 0; s < 64; s++)
        fillSliderTable(s, RookMask[s], RookBits[s], RookMagic[s], RookShift[s], RookOffset[s],
                        East, RookTable);
}
