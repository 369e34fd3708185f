// Perft: the number of leaves of the legal move tree to a fixed depth. Known counts of
// reference positions check the generators and make/unmake together; one wrong move anywhere
// in the tree changes the total.
#include "board/perft.h"

#include "board/movegen.h"

uint64_t perft(Position& pos, int depth) {
    if (depth <= 0) return 1;
    MoveList list;
    generateMoves(pos, list, pos.inCheck());
    uint64_t nodes = 0;
    if (depth == 1) return countLegalMoves(pos, list);  // leaves: one per legal move
    for (uint64_t i = 0; i < list.count; i++) {
        if (!pos.makeMove(list[i])) continue;
        nodes += perft(pos, depth - 1);
        pos.unmakeMove();
    }
    return nodes;
}
