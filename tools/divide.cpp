// drelva-util divide: the leaf count below each root move, then the total. Held next to the
// same list from a trusted generator, the first move whose count differs is the branch to
// descend into: play it, divide one ply less, and so on down to the wrong or missing move.
#include <cstdio>
#include <string>

#include "board/movegen.h"
#include "board/notation.h"
#include "board/perft.h"
#include "io/lines.h"
#include "tools/commands.h"
#include "tools/perft_args.h"

int divideCommand(int argc, char** argv) {
    const bool chess960 = takeChess960Flag(argc, argv);
    Position pos;
    int depth = 0;
    if (!readDepthAndPosition("divide", argc, argv, pos, depth, chess960)) return 2;

    MoveList list;
    generateMoves(pos, list);
    uint64_t total = 0;
    for (uint64_t i = 0; i < list.count; i++) {
        if (!pos.makeMove(list[i])) continue;
        uint64_t n = perft(pos, depth - 1);
        pos.unmakeMove();
        total += n;
        sendLine(moveToUci(list[i]) + ": " + std::to_string(n));
    }
    sendLine("total: " + std::to_string(total));
    return 0;
}
