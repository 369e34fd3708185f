// Moves on the probe's position records: the generators the probes search with, making a
// move into a child record, and the check and validity tests.
#pragma once
#include <cstdint>

#include "tablebase/tablebase.h"

// bits 0-5 to, 6-11 from (record squares), 12-14 promotion: 1 queen, 2 rook, 3 bishop, 4 knight
using TbMove = uint16_t;

constexpr TbMove makeTbMove(int from, int to, int promotion = 0) {
    return TbMove(to | from << 6 | promotion << 12);
}
constexpr int tbFrom(TbMove m) { return (m >> 6) & 63; }
constexpr int tbTo(TbMove m) { return m & 63; }
constexpr int tbPromotion(TbMove m) { return (m >> 12) & 7; }

constexpr int TB_MOVES = 256;

struct TbMoveList {
    TbMove moves[TB_MOVES];
    int count = 0;
    // A record from outside could hold more pieces than any table; extra moves are dropped
    // rather than written past the end.
    void add(TbMove m) {
        if (count < TB_MOVES) moves[count++] = m;
    }
};

void tbCaptures(const TbPosition& pos, TbMoveList& list);
void tbPawnQuiets(const TbPosition& pos, TbMoveList& list);
void tbEpCaptures(const TbPosition& pos, TbMoveList& list);
void tbAllMoves(const TbPosition& pos, TbMoveList& list);

// Plays a move into `child`; false when it leaves the mover's king attacked.
bool tbDoMove(TbPosition& child, const TbPosition& pos, TbMove move);
bool tbInCheck(const TbPosition& pos);
// Whether the record is a position the tables can answer (kings, sets, pawn ranks, check).
bool tbValid(const TbPosition& pos);
// Whether the move is an en-passant capture in `pos`.
bool tbIsEpCapture(const TbPosition& pos, TbMove move);
// Whether the side to move has a legal move other than en-passant captures.
bool tbHasNonEpMove(const TbPosition& pos);
