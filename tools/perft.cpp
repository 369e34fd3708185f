// drelva-util perft: leaf counts of the legal move tree, for one position or a suite file.
// The reference counts come from other, independent generators, so a mismatch points at move
// generation or make/unmake; divide then finds the root move whose subtree is wrong.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "board/perft.h"
#include "board/position.h"
#include "io/lines.h"
#include "tools/commands.h"
#include "tools/perft_args.h"

namespace {

// An EPD suite: a FEN per line, then fields ";Dn count" with the leaf count at depth n. Every
// depth whose count is at most maxNodes is searched, so that a quick run checks the shallow
// depths of every position and a long one all of them. A FEN whose castling field names rook
// files is read as Chess960.
int runSuite(const char* path, uint64_t maxNodes, bool chess960) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "drelva-util perft: cannot open %s\n", path);
        return 2;
    }
    Position pos;
    int passed = 0, failed = 0;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t start = line.find_first_not_of(' ');
        if (start == std::string::npos || line[start] == '#') continue;
        size_t semi = line.find(';');
        std::string fen = line.substr(0, semi);
        while (!fen.empty() && fen.back() == ' ')
            fen.pop_back();
        if (const FenResult read = pos.setFen(fen, chess960 || namesRookFiles(fen)); !read) {
            sendLine(fen + ": invalid position (" + read.reason() + ")");
            failed++;
            continue;
        }
        while (semi != std::string::npos) {
            size_t next = line.find(';', semi + 1);
            std::string field = line.substr(
                semi + 1, next == std::string::npos ? std::string::npos : next - semi - 1);
            semi = next;
            size_t d = field.find('D');
            if (d == std::string::npos) continue;
            char* end = nullptr;
            long depth = std::strtol(field.c_str() + d + 1, &end, 10);
            unsigned long long expected = std::strtoull(end, nullptr, 10);
            if (depth < 1 || expected > maxNodes) continue;
            uint64_t got = perft(pos, int(depth));
            if (got == expected) {
                passed++;
            } else {
                failed++;
                sendLine(fen + " depth " + std::to_string(depth) + ": expected " +
                         std::to_string(expected) + ", got " + std::to_string(got));
            }
        }
    }
    sendLine(std::to_string(passed) + " passed, " + std::to_string(failed) + " failed");
    return failed == 0 ? 0 : 1;
}

}  // namespace

int perftCommand(int argc, char** argv) {
    const bool chess960 = takeChess960Flag(argc, argv);
    if (argc >= 1 && std::string(argv[0]) == "--epd") {
        if (argc < 2) {
            std::fprintf(stderr, "drelva-util perft: --epd needs a file\n");
            return 2;
        }
        uint64_t maxNodes = 10000000;
        for (int i = 2; i < argc; i++) {
            if (std::string(argv[i]) == "--max-nodes" && i + 1 < argc) {
                long long n;
                if (!parseCount(argv[++i], n)) {
                    std::fprintf(stderr, "drelva-util perft: bad node count %s\n", argv[i]);
                    return 2;
                }
                maxNodes = uint64_t(n);
            } else {
                std::fprintf(stderr, "drelva-util perft: unexpected argument %s\n", argv[i]);
                return 2;
            }
        }
        return runSuite(argv[1], maxNodes, chess960);
    }

    Position pos;
    int depth = 0;
    if (!readDepthAndPosition("perft", argc, argv, pos, depth, chess960)) return 2;

    auto start = std::chrono::steady_clock::now();
    uint64_t nodes = perft(pos, depth);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    char timing[64];
    std::snprintf(timing, sizeof timing, "time %.0f ms, %.2f Mnps", seconds * 1000.0,
                  seconds > 0 ? double(nodes) / seconds / 1e6 : 0.0);
    sendLine(timing);
    sendLine(std::to_string(nodes));
    return 0;
}
