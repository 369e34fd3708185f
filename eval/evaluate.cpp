#include "eval/evaluate.h"

#include <algorithm>

#include "board/attacks.h"
#include "board/bitops.h"
#include "eval/pawns.h"

const char* const EvalStepNames[EvalStepCount] = {
    "piece-square", "pawn structure", "pawn threats", "outposts",     "knights",     "bishops",
    "rooks",        "queens",         "king shelter", "combinations", "king attack", "tempo",
};

namespace {

constexpr Bitboard rowMask(int r) { return 0xFF00000000000000ULL >> (8 * r); }

// The central squares each side wants to control: d4 to e6 for White, d3 to e5 for Black.
constexpr Bitboard Centre[2] = {
    squareBB(19) | squareBB(20) | squareBB(27) | squareBB(28) | squareBB(35) | squareBB(36),
    squareBB(27) | squareBB(28) | squareBB(35) | squareBB(36) | squareBB(43) | squareBB(44),
};

// Grades, by row, of the rearmost own pawn on a file as cover for the king (0 = on its second
// rank, 3 = far advanced or missing), and of the rearmost enemy pawn as a storm (3 = on the
// king's third rank, 0 = far away or missing).
constexpr int ShieldGrade[2][8] = {{3, 3, 3, 3, 2, 1, 0, 3}, {3, 0, 1, 2, 3, 3, 3, 3}};
constexpr int StormGrade[2][8] = {{0, 0, 0, 1, 2, 3, 0, 0}, {0, 0, 3, 2, 1, 0, 0, 0}};

// The rank on which a colour's rook or queen is "on the seventh", and the enemy's back rank.
constexpr int SeventhRow[2] = {1, 6};
constexpr int BackRow[2] = {0, 7};

// State shared by the piece steps of one evaluation. `terms` is set only when the entries
// read are listed for the tuner.
struct Context {
    const Position& pos;
    AttackMaps& maps;
    const PawnEntry& entry;
    Bitboard occupancy;
    int kingZoneAttackers[2];
    EvalTerms* terms;
};

// White's terms add, Black's subtract.
template <Color C>
constexpr int Sign = C == White ? 1 : -1;

// Attacks on a stronger piece, counted again when they fall in the attacker's centre.
template <bool Listed, Color C>
ScorePair attackBonus(Bitboard targets, EvalTerms* terms) {
    if (!targets) return {0, 0};  // the usual case
    const int stronger = popCount(targets), central = popCount(targets & Centre[C]);
    return stronger * noteTerm<Listed>(terms, AttackStronger, Sign<C> * stronger) +
           central * noteTerm<Listed>(terms, AttackCenter, Sign<C> * central);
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
template <bool Listed, Color C>
ScorePair pawnThreats(const Context& x) {
    constexpr Color E = C ^ 1;
    const Bitboard pieces = x.pos.pieceBB[Knight | E] | x.pos.pieceBB[Bishop | E] |
                            x.pos.pieceBB[Rook | E] | x.pos.pieceBB[Queen | E];
    return attackBonus<Listed, C>(x.maps.pawn[C] & pieces, x.terms);
}

// Knights and bishops on squares no enemy pawn can ever attack. A White knight is backed by
// another knight behind it on a file free of White pawns; a Black knight by a rook.
template <bool Listed>
ScorePair outposts(const Context& x) {
    ScorePair sum = {0, 0};
    const Position& pos = x.pos;
    EvalTerms* terms = x.terms;
    for (Bitboard b = pos.pieceBB[WhiteKnight] & x.entry.strongSquares[White]; b;) {
        const int s = popSquare(b);
        sum += noteTerm<Listed>(terms, KnightStrong[s], 1);
        if (x.entry.fileSlot[squareColumn(s) + 1].whiteRear == 0 &&
            (Ray[s][South] & pos.pieceBB[WhiteKnight]))
            sum += noteTerm<Listed>(terms, KnightForpost[s], 1);
    }
    for (Bitboard b = pos.pieceBB[BlackKnight] & x.entry.strongSquares[Black]; b;) {
        const int s = popSquare(b);
        sum -= noteTerm<Listed>(terms, KnightStrong[s ^ 56], -1);
        if (x.entry.fileSlot[squareColumn(s) + 1].blackRear == 7 &&
            (Ray[s][North] & pos.pieceBB[BlackRook]))
            sum -= noteTerm<Listed>(terms, KnightForpost[s ^ 56], -1);
    }
    for (Bitboard b = pos.pieceBB[WhiteBishop] & x.entry.strongSquares[White]; b;)
        sum += noteTerm<Listed>(terms, BishopStrong[popSquare(b)], 1);
    for (Bitboard b = pos.pieceBB[BlackBishop] & x.entry.strongSquares[Black]; b;)
        sum -= noteTerm<Listed>(terms, BishopStrong[popSquare(b) ^ 56], -1);
    return sum;
}

// Knights and bishops score alike: distance to the enemy king, the king-zone count, mobility
// over empty squares no enemy pawn attacks, and attacks on enemy rooks and queens.
template <bool Listed, Color C, Piece Kind>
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
        sum += noteTerm<Listed>(x.terms, kingDist[distanceClass(s, enemyKing)], Sign<C>);
        zoneAttackers += (a & zone) != 0;
        sum += noteTerm<Listed>(x.terms, mobility[popCount(a & safe)], Sign<C>);
        sum += attackBonus<Listed, C>(a & stronger, x.terms);
    }
    (IsKnight ? x.maps.knight : x.maps.bishop)[C] = all;
    x.kingZoneAttackers[C] += zoneAttackers;
    return sum;
}

// Rook mobility leaves out squares that enemy pawns, knights and bishops attack, so it
// runs after both sides' minor pieces.
template <bool Listed, Color C>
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
        sum += noteTerm<Listed>(x.terms, RookKingDist[distanceClass(s, enemyKing)], Sign<C>);
        zoneAttackers += (a & zone) != 0;
        if (a & ownRooks) sum += noteTerm<Listed>(x.terms, ConnectedRooks, Sign<C>);
        sum += noteTerm<Listed>(x.terms, RookMobility[popCount(a & safe)], Sign<C>);
        sum += attackBonus<Listed, C>(a & enemyQueens, x.terms);
        const PawnFileSlot& file = x.entry.fileSlot[squareColumn(s) + 1];
        if (C == White ? file.whiteRear == 0 : file.blackRear == 7)
            sum += noteTerm<Listed>(x.terms, RookOpen, Sign<C>);
        if (onSeventh(x.pos, s, C)) sum += noteTerm<Listed>(x.terms, Rook7th, Sign<C>);
    }
    x.maps.rook[C] = all;
    x.kingZoneAttackers[C] += zoneAttackers;
    return sum;
}

template <bool Listed, Color C>
ScorePair queens(Context& x) {
    constexpr Color E = C ^ 1;
    const int enemyKing = x.pos.king[E];
    const Bitboard zone = KingAttacks[enemyKing];
    const Bitboard safe =
        ~x.occupancy & ~(x.maps.pawn[E] | x.maps.knight[E] | x.maps.bishop[E] | x.maps.rook[E]);
    ScorePair sum = {0, 0};
    int zoneAttackers = 0;
    for (Bitboard b = x.pos.pieceBB[Queen | C]; b;) {
        const int s = popSquare(b);
        const Bitboard a = queenAttacks(s, x.occupancy);
        sum += noteTerm<Listed>(x.terms, QueenKingDist[distanceClass(s, enemyKing)], Sign<C>);
        zoneAttackers += (a & zone) != 0;
        sum += noteTerm<Listed>(x.terms, QueenMobility[popCount(a & safe)], Sign<C>);
        // Every centre square the queen sees counts, empty or not.
        const int central = popCount(a & Centre[C]);
        if constexpr (Listed) {
            if (central) noteTerm<Listed>(x.terms, AttackCenter, Sign<C> * central);
        }
        sum += central * AttackCenter;
        if (onSeventh(x.pos, s, C)) sum += noteTerm<Listed>(x.terms, Queen7th, Sign<C>);
    }
    x.kingZoneAttackers[C] += zoneAttackers;
    return sum;
}

// Pawn cover in front of the king and enemy pawns storming it, over the king's file and its
// two neighbours; files off the board read as holding no pawn.
template <bool Listed, Color C>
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
    return noteTerm<Listed>(x.terms, KingPawnShield[shield], Sign<C>) +
           noteTerm<Listed>(x.terms, KingPawnStorm[storm], Sign<C>);
}

template <bool Listed, Color C>
ScorePair combinations(const Position& pos, EvalTerms* terms) {
    const int32_t* count = pos.pieceCount;
    ScorePair sum = {0, 0};
    if (count[Knight | C] >= 2) sum += noteTerm<Listed>(terms, KnightsPair, Sign<C>);
    if (count[Bishop | C] >= 2) sum += noteTerm<Listed>(terms, BishopsPair, Sign<C>);
    if (count[Rook | C] >= 2) sum += noteTerm<Listed>(terms, RooksPair, Sign<C>);
    if (count[Knight | C] >= 1 && count[Queen | C] >= 1)
        sum += noteTerm<Listed>(terms, KnightAndQueen, Sign<C>);
    if (count[Bishop | C] >= 1 && count[Rook | C] >= 1)
        sum += noteTerm<Listed>(terms, BishopAndRook, Sign<C>);
    return sum;
}

// The Position keeps the piece-square sum up to date as pieces move; listing its terms means
// visiting every piece.
void notePieceSquares(const Position& pos, EvalTerms* terms) {
    for (Piece p = WhitePawn; p <= BlackKing; ++p)
        for (Bitboard b = pos.pieceBB[p]; b;)
            noteTerm<true>(terms, PieceSquare[p][popSquare(b)], 1);
}

// Traced: the per-step sums go to `trace`. Listed (implies Traced): every entry read also goes
// to `terms`.
template <bool Traced, bool Listed>
int evaluateSteps(AttackMaps& maps, Position& pos, EvalTrace* trace, EvalTerms* terms) {
    ScorePair total = {0, 0};
    auto add = [&](EvalStep step, ScorePair value) {
        total += value;
        if constexpr (Traced) trace->step[step] = value;
    };

    maps = AttackMaps{};
    const Bitboard occupancy = pos.colorBB[White] | pos.colorBB[Black];

    // Material and piece-square values, kept up to date by the Position.
    add(StepPieceSquare, {pos.psqMid, pos.psqEnd});
    if constexpr (Listed) notePieceSquares(pos, terms);

    // Pawn structure; also fills in both sides' pawn attacks for the steps below.
    const PawnEval pawns = [&] {
        if constexpr (Listed)
            return evaluatePawns(pos, occupancy, maps, *terms);
        else
            return evaluatePawns(pos, occupancy, maps);
    }();
    add(StepPawnStructure, pawns.score);

    Context x = {pos, maps, *pawns.entry, occupancy, {0, 0}, terms};
    add(StepPawnThreats, pawnThreats<Listed, White>(x) - pawnThreats<Listed, Black>(x));
    add(StepOutposts, outposts<Listed>(x));
    // Knights, bishops, rooks, queens in this order: each excludes from its mobility the
    // squares attacked by the cheaper enemy pieces before it.
    add(StepKnights, minorPieces<Listed, White, Knight>(x) - minorPieces<Listed, Black, Knight>(x));
    add(StepBishops, minorPieces<Listed, White, Bishop>(x) - minorPieces<Listed, Black, Bishop>(x));
    add(StepRooks, rooks<Listed, White>(x) - rooks<Listed, Black>(x));
    add(StepQueens, queens<Listed, White>(x) - queens<Listed, Black>(x));
    add(StepKingShelter, kingShelter<Listed, White>(x) - kingShelter<Listed, Black>(x));
    add(StepCombinations,
        combinations<Listed, White>(pos, terms) - combinations<Listed, Black>(pos, terms));

    // Pieces bearing on the squares around the enemy king, three or more counting alike.
    add(StepKingAttack,
        noteTerm<Listed>(terms, AttackKingZone[std::min(x.kingZoneAttackers[White], 3)], 1) -
            noteTerm<Listed>(terms, AttackKingZone[std::min(x.kingZoneAttackers[Black], 3)], -1));
    const int toMove = pos.side == White ? 1 : -1;
    add(StepTempo, toMove * noteTerm<Listed>(terms, Tempo, toMove));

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

int evaluate(AttackMaps& maps, Position& pos) {
    return evaluateSteps<false, false>(maps, pos, nullptr, nullptr);
}

int evaluate(AttackMaps& maps, Position& pos, EvalTrace& trace) {
    return evaluateSteps<true, false>(maps, pos, &trace, nullptr);
}

int evaluate(AttackMaps& maps, Position& pos, EvalTerms& terms) {
    terms.count = 0;
    return evaluateSteps<true, true>(maps, pos, &terms.trace, &terms);
}
