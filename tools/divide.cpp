// drelva-util divide: the leaf count below each root move, then the total.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "board/movegen.h"
#include "board/notation.h"
#include "board/perft.h"
#include "tools/commands.h"
#include "tools/perft_args.h"

bool parseCount(const char* text, long long& value) {
    if (!text || !*text) return false;
    char* end = nullptr;
    value = std::strtoll(text, &end, 10);
    return *end == '\0' && value >= 0 && text[0] != '-' && text[0] != '+';
}

bool readDepthAndPosition(const char* command, int argc, char** argv, Position& pos, int& depth) {
    long long d;
    if (argc < 1 || !parseCount(argv[0], d) || d < 1 || d > 64) {
        std::fprintf(stderr, "drelva-util %s: DEPTH must be a number from 1 to 64\n", command);
        return false;
    }
    depth = int(d);
    if (argc == 1) {
        pos.setStart();
        return true;
    }
    std::string fen = argv[1];
    for (int i = 2; i < argc; i++) fen += std::string(" ") + argv[i];
    if (!pos.setFen(fen)) {
        std::fprintf(stderr, "drelva-util %s: invalid FEN \"%s\"\n", command, fen.c_str());
        return false;
    }
    return true;
}

int divideCommand(int argc, char** argv) {
    Position pos;
    int depth = 0;
    if (!readDepthAndPosition("divide", argc, argv, pos, depth)) return 2;

    MoveList list;
    if (pos.inCheck()) generateEvasions(pos, list);
    else generateAll(pos, list);
    uint64_t total = 0;
    for (uint64_t i = 0; i < list.count; i++) {
        if (!pos.makeMove(list[i])) continue;
        uint64_t n = perft(pos, depth - 1);
        pos.unmakeMove();
        total += n;
        std::string line = moveToUci(list[i]) + ": " + std::to_string(n) + "\n";
        std::fputs(line.c_str(), stdout);
    }
    std::printf("total: %llu\n", (unsigned long long)total);
    std::fflush(stdout);
    return 0;
}
