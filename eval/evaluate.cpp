#include "eval/evaluate.h"

#include <algorithm>

#include "board/attacks.h"
#include "board/bitops.h"
#include "eval/pawns.h"

const char* const EvalStepNames[EvalStepCount] = {
    "piece-square", "pawn structure", "pawn threats", "outposts",      "knights",     "bishops",
    "rooks",        "queens",         "king shelter", "combinations", "king attack", "tempo",
};

namespace {

constexpr Bitboard bit(int s) { return 1ULL << (63 - s); }
constexpr Bitboard rowMask(int r) { return 0xFF00000000000000ULL >> (8 * r); }

// The central squares each side wants to control: d4 to e6 for White, d3 to e5 for Black.
constexpr Bitboard Centre[2] = {
    bit(19) | bit(20) | bit(27) | bit(28) | bit(35) | bit(36),
    bit(27) | bit(28) | bit(35) | bit(36) | bit(43) | bit(44),
};

// Grades, by row, of the rearmost own pawn on a file as cover for the king (0 = on its second
// rank, 3 = far advanced or missing), and of the rearmost enemy pawn as a storm (3 = on the
// king's third rank, 0 = far away or missing).
constexpr int ShieldGrade[2][8] = {{3, 3, 3, 3, 2, 1, 0, 3}, {3, 0, 1, 2, 3, 3, 3, 3}};
constexpr int StormGrade[2][8] = {{0, 0, 0, 1, 2, 3, 0, 0}, {0, 0, 3, 2, 1, 0, 0, 0}};

// The rank on which a colour's rook or queen is "on the seventh", and the enemy's back rank.
constexpr int SeventhRow[2] = {1, 6};
constexpr int BackRow[2] = {0, 7};

// State shared by the piece steps of one evaluation.
struct Context {
    const Position& pos;
    AttackMaps& maps;
    const PawnEntry& entry;
    Bitboard occupancy;
    int kingZoneAttackers[2];
};

// Attacks on a stronger piece, counted again when they fall in the attacker's centre.
ScorePair attackBonus(Bitboard targets, Color c) {
    if (!targets) return {0, 0};  // the usual case
    return popCount(targets) * AttackStronger + popCount(targets & Centre[c]) * AttackCenter;
}

// A rook or queen on the seventh rank counts when enemy pawns are there or the king is
// shut in on its back rank.
bool onSeventh(const Position& pos, int s, Color c) {
    if (squareRow(s) != SeventhRow[c]) return false;
    const Color enemy = c ^ 1;
    return (pos.pieceBB[Pawn | enemy] & rowMask(SeventhRow[c])) ||
           squareRow(pos.king[enemy]) == BackRow[c];
}

// Each piece step scores one colour at a time, from that colour's side; the caller takes
// White minus Black.
template <Color C>
ScorePair pawnThreats(const Context& x) {
    constexpr Color E = C ^ 1;
    const Bitboard pieces = x.pos.pieceBB[Knight | E] | x.pos.pieceBB[Bishop | E] |
                            x.pos.pieceBB[Rook | E] | x.pos.pieceBB[Queen | E];
    return attackBonus(x.maps.pawn[C] & pieces, C);
}

// Knights and bishops on squares no enemy pawn can ever attack. A White knight is backed by
// another knight behind it on a file free of White pawns; a Black knight by a rook.
ScorePair outposts(const Context& x) {
    ScorePair sum = {0, 0};
    const Position& pos = x.pos;
    for (Bitboard b = pos.pieceBB[WhiteKnight] & x.entry.strongSquares[White]; b;) {
        const int s = popSquare(b);
        sum += KnightStrong[s];
        if (x.entry.fileSlot[squareColumn(s) + 1].whiteRear == 0 &&
            (Ray[s][South] & pos.pieceBB[WhiteKnight]))
            sum += KnightForpost[s];
    }
    for (Bitboard b = pos.pieceBB[BlackKnight] & x.entry.strongSquares[Black]; b;) {
        const int s = popSquare(b);
        sum -= KnightStrong[s ^ 56];
        if (x.entry.fileSlot[squareColumn(s) + 1].blackRear == 7 &&
            (Ray[s][North] & pos.pieceBB[BlackRook]))
            sum -= KnightForpost[s ^ 56];
    }
    for (Bitboard b = pos.pieceBB[WhiteBishop] & x.entry.strongSquares[White]; b;)
        sum += BishopStrong[popSquare(b)];
    for (Bitboard b = pos.pieceBB[BlackBishop] & x.entry.strongSquares[Black]; b;)
        sum -= BishopStrong[popSquare(b) ^ 56];
    return sum;
}

// Knights and bishops score alike: distance to the enemy king, the king-zone count, mobility
// over empty squares no enemy pawn attacks, and attacks on enemy rooks and queens.
template <Color C, Piece Kind>
ScorePair minorPieces(Context& x) {
    constexpr Color E = C ^ 1;
    constexpr bool IsKnight = Kind == Knight;
    const ScorePair* kingDist = IsKnight ? KnightKingDist : BishopKingDist;
    const ScorePair* mobility = IsKnight ? KnightMobility : BishopMobility;
    const int enemyKing = x.pos.king[E];
    const Bitboard zone = KingAttacks[enemyKing];
    const Bitboard safe = ~x.occupancy & ~x.maps.pawn[E];
    const Bitboard stronger = x.pos.pieceBB[Rook | E] | x.pos.pieceBB[Queen | E];
    ScorePair sum = {0, 0};
    Bitboard all = 0;
    int zoneAttackers = 0;
    for (Bitboard b = x.pos.pieceBB[Kind | C]; b;) {
        const int s = popSquare(b);
        const Bitboard a = IsKnight ? KnightAttacks[s] : bishopAttacks(s, x.occupancy);
        all |= a;
        sum += kingDist[distanceClass(s, enemyKing)];
        zoneAttackers += (a & zone) != 0;
        sum += mobility[popCount(a & safe)];
        sum += attackBonus(a & stronger, C);
    }
    (IsKnight ? x.maps.knight : x.maps.bishop)[C] = all;
    x.kingZoneAttackers[C] += zoneAttackers;
    return sum;
}

// Rook mobility leaves out squares that enemy pawns, knights and bishops attack, so it
// runs after both sides' minor pieces.
template <Color C>
ScorePair rooks(Context& x) {
    constexpr Color E = C ^ 1;
    const int enemyKing = x.pos.king[E];
    const Bitboard zone = KingAttacks[enemyKing];
    const Bitboard safe = ~x.occupancy & ~(x.maps.pawn[E] | x.maps.knight[E] | x.maps.bishop[E]);
    const Bitboard ownRooks = x.pos.pieceBB[Rook | C];
    const Bitboard enemyQueens = x.pos.pieceBB[Queen | E];
    ScorePair sum = {0, 0};
    Bitboard all = 0;
    int zoneAttackers = 0;
    for (Bitboard b = ownRooks; b;) {
        const int s = popSquare(b);
        const Bitboard a = rookAttacks(s, x.occupancy);
        all |= a;
        sum += RookKingDist[distanceClass(s, enemyKing)];
        zoneAttackers += (a & zone) != 0;
        if (a & ownRooks) sum += ConnectedRooks;
        sum += RookMobility[popCount(a & safe)];
        sum += attackBonus(a & enemyQueens, C);
        const PawnFileSlot& file = x.entry.fileSlot[squareColumn(s) + 1];
        if (C == White ? file.whiteRear == 0 : file.blackRear == 7) sum += RookOpen;
        if (onSeventh(x.pos, s, C)) sum += Rook7th;
    }
    x.maps.rook[C] = all;
    x.kingZoneAttackers[C] += zoneAttackers;
    return sum;
}

template <Color C>
ScorePair queens(Context& x) {
    constexpr Color E = C ^ 1;
    const int enemyKing = x.pos.king[E];
    const Bitboard zone = KingAttacks[enemyKing];
    const Bitboard safe = ~x.occupancy & ~(x.maps.pawn[E] | x.maps.knight[E] | x.maps.bishop[E] |
                                           x.maps.rook[E]);
    ScorePair sum = {0, 0};
    int zoneAttackers = 0;
    for (Bitboard b = x.pos.pieceBB[Queen | C]; b;) {
        const int s = popSquare(b);
        const Bitboard a = queenAttacks(s, x.occupancy);
        sum += QueenKingDist[distanceClass(s, enemyKing)];
        zoneAttackers += (a & zone) != 0;
        sum += QueenMobility[popCount(a & safe)];
        // Every centre square the queen sees counts, empty or not.
        sum += popCount(a & Centre[C]) * AttackCenter;
        if (onSeventh(x.pos, s, C)) sum += Queen7th;
    }
    x.kingZoneAttackers[C] += zoneAttackers;
    return sum;
}

// Pawn cover in front of the king and enemy pawns storming it, over the king's file and its
// two neighbours; files off the board read as holding no pawn.
template <Color C>
ScorePair kingShelter(const Context& x) {
    const int f = squareColumn(x.pos.king[C]);
    int shield = 0, storm = 0;
    for (int slot = f; slot <= f + 2; ++slot) {
        const PawnFileSlot& file = x.entry.fileSlot[slot];
        shield += ShieldGrade[C][C == White ? file.whiteRear : file.blackRear];
        storm += StormGrade[C][C == White ? file.blackRear : file.whiteRear];
    }
    shield = std::clamp(shield, 0, 9);
    storm = std::clamp(storm, 0, 9);
    return KingPawnShield[shield] + KingPawnStorm[storm];
}

template <Color C>
ScorePair combinations(const Position& pos) {
    const int32_t* count = pos.pieceCount;
    ScorePair sum = {0, 0};
    if (count[Knight | C] >= 2) sum += KnightsPair;
    if (count[Bishop | C] >= 2) sum += BishopsPair;
    if (count[Rook | C] >= 2) sum += RooksPair;
    if (count[Knight | C] >= 1 && count[Queen | C] >= 1) sum += KnightAndQueen;
    if (count[Bishop | C] >= 1 && count[Rook | C] >= 1) sum += BishopAndRook;
    return sum;
}

template <bool Traced>
int evaluateSteps(AttackMaps& maps, Position& pos, EvalTrace* trace) {
    ScorePair total = {0, 0};
    auto add = [&](EvalStep step, ScorePair value) {
        total += value;
        if constexpr (Traced) trace->step[step] = value;
    };

    maps = AttackMaps{};
    const Bitboard occupancy = pos.colorBB[White] | pos.colorBB[Black];

    // Material and piece-square values, kept up to date by the Position.
    add(StepPieceSquare, {pos.psqMid, pos.psqEnd});

    // Pawn structure; also fills in both sides' pawn attacks for the steps below.
    const PawnEval pawns = evaluatePawns(pos, occupancy, maps);
    add(StepPawnStructure, pawns.score);

    Context x = {pos, maps, *pawns.entry, occupancy, {0, 0}};
    add(StepPawnThreats, pawnThreats<White>(x) - pawnThreats<Black>(x));
    add(StepOutposts, outposts(x));
    // Knights, bishops, rooks, queens in this order: each excludes from its mobility the
    // squares attacked by the cheaper enemy pieces before it.
    add(StepKnights, minorPieces<White, Knight>(x) - minorPieces<Black, Knight>(x));
    add(StepBishops, minorPieces<White, Bishop>(x) - minorPieces<Black, Bishop>(x));
    add(StepRooks, rooks<White>(x) - rooks<Black>(x));
    add(StepQueens, queens<White>(x) - queens<Black>(x));
    add(StepKingShelter, kingShelter<White>(x) - kingShelter<Black>(x));
    add(StepCombinations, combinations<White>(pos) - combinations<Black>(pos));

    // Pieces bearing on the squares around the enemy king, three or more counting alike.
    add(StepKingAttack, AttackKingZone[std::min(x.kingZoneAttackers[White], 3)] -
                            AttackKingZone[std::min(x.kingZoneAttackers[Black], 3)]);
    add(StepTempo, pos.side == White ? Tempo : ScorePair{-Tempo.mid, -Tempo.end});

    // Blend by the material left: 64 in the start position, more after promotions, when the
    // endgame half enters with a negative weight.
    const int phase = pos.material[White] + pos.material[Black];
    const int score = (total.mid * phase + total.end * (64 - phase)) / 64;
    if constexpr (Traced) {
        trace->total = total;
        trace->phase = phase;
    }
    return pos.side == White ? score : -score;
}

}  // namespace

int evaluate(AttackMaps& maps, Position& pos) { return evaluateSteps<false>(maps, pos, nullptr); }

int evaluate(AttackMaps& maps, Position& pos, EvalTrace& trace) {
    return evaluateSteps<true>(maps, pos, &trace);
}
