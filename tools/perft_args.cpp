// Arguments of perft and divide: a depth, then an optional FEN in one or several words (the
// start position when none), and --chess960 anywhere.
#include "tools/perft_args.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

bool parseCount(const char* text, long long& value) {
    if (!text || !*text) return false;
    char* end = nullptr;
    value = std::strtoll(text, &end, 10);
    return *end == '\0' && value >= 0 && text[0] != '-' && text[0] != '+';
}

bool takeChess960Flag(int& argc, char** argv) {
    bool found = false;
    int kept = 0;
    for (int i = 0; i < argc; i++) {
        if (std::strcmp(argv[i], "--chess960") == 0)
            found = true;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    return found;
}

// Shredder-FEN and X-FEN name the castling rook by its file (HAha); only Chess960 needs that.
bool namesRookFiles(const std::string& fen) {
    std::istringstream fields(fen);
    std::string placement, side, castling;
    fields >> placement >> side >> castling;
    for (char ch : castling)
        if ((ch >= 'a' && ch <= 'h') || (ch >= 'A' && ch <= 'H')) return true;
    return false;
}

bool readDepthAndPosition(const char* command, int argc, char** argv, Position& pos, int& depth,
                          bool chess960) {
    long long d;
    if (argc < 1 || !parseCount(argv[0], d) || d < 1 || d > 64) {
        std::fprintf(stderr, "drelva-util %s: DEPTH must be a number from 1 to 64\n", command);
        return false;
    }
    depth = int(d);
    if (argc == 1) {
        pos.setStart(chess960);
        return true;
    }
    std::string fen = argv[1];
    for (int i = 2; i < argc; i++)
        fen += std::string(" ") + argv[i];
    if (const FenResult read = pos.setFen(fen, chess960 || namesRookFiles(fen)); !read) {
        std::fprintf(stderr, "drelva-util %s: invalid FEN \"%s\" (%s)\n", command, fen.c_str(),
                     read.reason());
        return false;
    }
    return true;
}
