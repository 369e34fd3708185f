/*
 * Expands DRELVA_PARAM_PAIRS to define the evaluation tables, check their lengths and list them in
 * Targets, where target k belongs to ParamTable entries 2k (middlegame) and 2k + 1 (endgame).
 * deriveEvalTables uses that pairing to fill the tables from Weights, and describeTableEntry uses
 * it backwards, from an entry's address to its weight offsets. Both treat pawn rows, material and
 * Black's mirrored squares alike, so a change to one needs the same change in the other.
 */
#include "eval/tables.h"

#include "board/types.h"
#include "eval/params.h"

ScorePair PieceSquare[14][64];

#define DRELVA_DEFINE_PieceRule(quantity, length)
#define DRELVA_DEFINE_PawnRule(quantity, length) ScorePair quantity[length];
#define DRELVA_DEFINE_PlainRule(quantity, length) ScorePair quantity[length];
#define DRELVA_DEFINE_SingleRule(quantity, length) ScorePair quantity;
#define DRELVA_DEFINE_TERM(quantity, length, rule) DRELVA_DEFINE_##rule(quantity, length)
DRELVA_PARAM_PAIRS(DRELVA_DEFINE_TERM)
#undef DRELVA_DEFINE_TERM

namespace {

// A rule's tables have a fixed shape: a square table has 64 entries, a single pair one.
constexpr bool lengthFitsRule(int length, TableRule rule) {
    // A plain table needs at least two entries; a one-entry term has to use SingleRule, which
    // defines a plain variable instead of an array.
    if (rule == PieceRule || rule == PawnRule) return length == 64;
    if (rule == SingleRule) return length == 1;
    return length > 1;
}
#define DRELVA_CHECK_LENGTH(quantity, length, rule) \
    static_assert(lengthFitsRule(length, rule), #quantity ": its length does not fit its rule");
DRELVA_PARAM_PAIRS(DRELVA_CHECK_LENGTH)
#undef DRELVA_CHECK_LENGTH

struct Target {
    ScorePair* table;
    TableRule rule;
    Piece piece = NoPiece;  // the white piece of a PieceRule table
};

// One target per parameter pair, in ParamTable order.
#define DRELVA_TARGET_PieceRule(quantity) \
    { PieceSquare[White##quantity], PieceRule, White##quantity }
#define DRELVA_TARGET_PawnRule(quantity) \
    { quantity, PawnRule }
#define DRELVA_TARGET_PlainRule(quantity) \
    { quantity, PlainRule }
#define DRELVA_TARGET_SingleRule(quantity) \
    { &quantity, SingleRule }
#define DRELVA_TARGET(quantity, length, rule) DRELVA_TARGET_##rule(quantity),
const Target Targets[] = {DRELVA_PARAM_PAIRS(DRELVA_TARGET)};
#undef DRELVA_TARGET
// This checks the count only; the order holds because Targets is expanded from the parameter list
// itself.
static_assert(sizeof Targets / sizeof Targets[0] == PARAM_COUNT / 2, "one target per pair");

}  // namespace

void deriveEvalTables(const std::vector<int32_t>& source) {
    if (&source != &Weights) Weights = source;

    for (int k = 0; k < PARAM_COUNT / 2; ++k) {
        const ParamDescriptor& midParam = ParamTable[2 * k];
        const ParamDescriptor& endParam = ParamTable[2 * k + 1];
        const int32_t* mid = Weights.data() + midParam.offset;
        const int32_t* end = Weights.data() + endParam.offset;
        const Target& target = Targets[k];
        const Piece piece = target.piece;

        // The middlegame length bounds both reads, so the two halves of a pair must be equally
        // long.
        for (int i = 0; i < midParam.length; ++i) {
            ScorePair value = {mid[i], end[i]};
            // This is computed for every index but means something only in 64-entry tables; the
            // rule tests below keep it from affecting the others.
            const bool emptyRow = squareRow(i) == 0 || squareRow(i) == 7;
            if (target.rule == PawnRule && emptyRow) value = {0, 0};
            if (target.rule == PieceRule) {
                // A pawn never stands on its first or last rank: material only there.
                if (piece == WhitePawn && emptyRow) value = {0, 0};
                // Material is added after the zeroing, so a white pawn entry on row 0 or 7 ends up
                // as exactly the pawn's value in both phases.
                value += ScorePair{PieceValue[piece], PieceValue[piece]};
            }
            target.table[i] = value;
        }
    }

    // Black pieces: the white entry of the square mirrored top to bottom, negated, so that
    // sums over the board are White minus Black.
    for (Piece p = WhitePawn; p <= WhiteKing; p += 2)
        for (int s = 0; s < 64; ++s) {
            // This needs the finished white rows, so it runs after the loop above. XOR with 56
            // flips the row and keeps the column: white's entry for square 52 goes, negated, to
            // black's square 12.
            const ScorePair w = PieceSquare[p][s];
            PieceSquare[p + 1][s ^ 56] = {-w.mid, -w.end};
        }
}

bool describeTableEntry(const ScorePair* entry, EntrySource& source) {
    const ScorePair* pieceSquares = &PieceSquare[0][0];
    if (entry >= pieceSquares && entry < pieceSquares + 14 * 64) {
        // For example, offset 460 gives code 7 and square 12. The code is odd, so the entry is
        // traced to white row 6, square 52, with sign -1.
        const int code = int(entry - pieceSquares) / 64, s = int(entry - pieceSquares) % 64;
        if (code < WhitePawn) return false;
        // A black entry is the negated white entry of the mirrored square.
        const Piece white = Piece(code & ~1);
        const int sign = code & 1 ? -1 : 1;
        const int square = code & 1 ? s ^ 56 : s;
        // Targets of other rules keep NoPiece, so the search stops only at the piece's own table.
        int k = 0;
        while (k < PARAM_COUNT / 2 && Targets[k].piece != white)
            ++k;
        if (k == PARAM_COUNT / 2) return false;
        const bool noWeight =
            white == WhitePawn && (squareRow(square) == 0 || squareRow(square) == 7);
        source.mid = noWeight ? -1 : ParamTable[2 * k].offset + square;
        source.end = noWeight ? -1 : ParamTable[2 * k + 1].offset + square;
        source.sign = sign;
        // The sign is already applied here, so the constant is added as it stands and not
        // multiplied by sign again.
        source.constant = {sign * PieceValue[white], sign * PieceValue[white]};
        return true;
    }
    for (int k = 0; k < PARAM_COUNT / 2; ++k) {
        const Target& target = Targets[k];
        if (target.rule == PieceRule) continue;  // the piece-square table, handled above
        const int length = ParamTable[2 * k].length;
        if (entry < target.table || entry >= target.table + length) continue;
        const int i = int(entry - target.table);
        const bool noWeight = target.rule == PawnRule && (squareRow(i) == 0 || squareRow(i) == 7);
        source.mid = noWeight ? -1 : ParamTable[2 * k].offset + i;
        source.end = noWeight ? -1 : ParamTable[2 * k + 1].offset + i;
        source.sign = 1;
        source.constant = {0, 0};
        return true;
    }
    return false;
}
