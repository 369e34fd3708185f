// drelva-util probe: tablebase answers for one FEN or for FENs read from standard input.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "board/notation.h"
#include "board/position.h"
#include "io/lines.h"
#include "tablebase/moves.h"
#include "tablebase/tablebase.h"
#include "tools/commands.h"

namespace {

// "wdl W dtz D move M" for one position: WDL and DTZ of the FEN as given (en-passant square
// and half-move clock included), and the root's choice.
std::string probeLine(Position& pos) {
    TbPosition record = tbPositionFrom(pos, pos.fifty & 0xFF, true);
    bool usable = tbMaxPieces > 0 && tbValid(record);
    int success = 0;
    int wdl = usable ? probeWdl(record, success) : 0;
    std::string line = "wdl " + (success ? std::to_string(wdl) : std::string("fail"));
    int dtz = usable ? probeDtz(record, success) : 0;
    line += " dtz " + (usable && success ? std::to_string(dtz) : std::string("fail"));
    Move m = tablebaseRootMove(pos);
    line += " move " + (m ? moveToUci(m) : std::string("none"));
    return line;
}

int usage() {
    std::fputs("usage: drelva-util probe --path DIRS [FEN]\n", stderr);
    return 2;
}

}  // namespace

int probeCommand(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[0], "--path") != 0) return usage();
    initTablebases(argv[1]);

    Position pos;
    if (argc > 2) {
        std::string fen = argv[2];
        for (int i = 3; i < argc; i++)
            fen += std::string(" ") + argv[i];
        if (const FenResult read = pos.setFen(fen); !read) {
            std::fprintf(stderr, "Invalid fen %s (%s)\n", fen.c_str(), read.reason());
            return 1;
        }
        sendLine(probeLine(pos));
        return 0;
    }
    std::string fen;
    while (std::getline(std::cin, fen)) {
        if (!fen.empty() && fen.back() == '\r') fen.pop_back();
        if (fen.find_first_not_of(" \t") == std::string::npos) continue;
        if (!pos.setFen(fen)) {
            sendLine(fen + "\tinvalid fen");
            continue;
        }
        sendLine(fen + '\t' + probeLine(pos));
    }
    return 0;
}
