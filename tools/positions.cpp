// drelva-util positions [--min-ply P] [--every K] [--output FILE] GAMES.pgn ...: the quiet
// positions of finished games, each with its game's result, in the positions file format the
// tuners read, or with --format network the positions whose move comment carries an engine
// score as network training records. Games stream through one at a time, so files of any size
// fit in memory.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "board/notation.h"
#include "control/search.h"
#include "io/whole_file.h"
#include "search/limits.h"
#include "search/transposition.h"
#include "tools/commands.h"
#include "tools/flags.h"
#include "train/records.h"
#include "tune/pgn.h"
#include "tune/selfplay.h"

namespace {

// The ply test below keeps a position at exactly this ply, so the default drops plies 0 to 15.
constexpr int DefaultMinPly = 16;
constexpr uint32_t ProgressMs = 5000;

int usage() {
    std::fprintf(stderr,
                 "usage: drelva-util positions [--min-ply P] [--every K] [--output FILE] "
                 "[--format fen|network] GAMES.pgn ...\n");
    return 2;
}

// games counts every game the reader delivers, skipped ones included. A skipped game adds to
// either noResult or damaged, never both, so their sum is the number skipped.
struct Totals {
    int64_t games = 0, noResult = 0, damaged = 0, positions = 0;
    uint64_t bytes = 0;  // of the files already finished
};

// The bytes argument is what the current file has given so far and is added to the finished files'
// total, so the figure keeps rising from one file to the next.
void progress(const Totals& totals, const std::string& file, uint64_t bytes) {
    std::fprintf(stderr, "positions: %s, %.1f MB read, %lld games, %lld positions\n", file.c_str(),
                 double(totals.bytes + bytes) / 1048576.0, (long long)totals.games,
                 (long long)totals.positions);
    std::fflush(stderr);
}

// Whether the position before a move goes into network data: the side to move is not in
// check, the move neither captures nor promotes, and its comment carries a score that is no
// mate. The score is the mover's, so it is the side to move's here.
bool isScoredQuiet(const Position& pos, Move move, const std::string& note, int& score) {
    return !pos.inCheck() && !isTactical(move) && commentScore(note, score);
}

std::string scoredRecord(const Position& pos, int score, double result) {
    const int white = int(result * 2 + 0.5);  // 0 lost, 1 drawn, 2 won
    uint8_t record[DATA_RECORD_BYTES];
    // A legal position has at most 32 pieces, so the record always fits.
    encodeDataRecord(pos.board, pos.side, score, uint8_t(pos.side == White ? white : 2 - white),
                     pos.fifty, record);
    return std::string(reinterpret_cast<const char*>(record), DATA_RECORD_BYTES);
}

}  // namespace

int positionsCommand(int argc, char** argv) {
    int minPly = DefaultMinPly, every = 1;
    std::string outputFile = "positions.fen";
    std::vector<std::string> inputs;
    bool network = false;
    bool numbersRead = true;  // a refused number has been reported; the run ends there
    for (int i = 0; i < argc && numbersRead; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--min-ply" && hasValue)
            numbersRead = readWholeFlag("positions", "--min-ply", argv[++i], 0, INT_MAX, minPly);
        else if (arg == "--every" && hasValue)
            numbersRead = readWholeFlag("positions", "--every", argv[++i], 1, INT_MAX, every);
        else if (arg == "--output" && hasValue)
            outputFile = argv[++i];
        else if (arg == "--format" && hasValue &&
                 (argv[i + 1] == std::string("fen") || argv[i + 1] == std::string("network")))
            network = argv[++i] == std::string("network");
        else if (arg.size() > 1 && arg[0] == '-')
            return usage();
        else
            inputs.push_back(arg);
    }
    if (!numbersRead) return 2;
    if (inputs.empty()) return usage();

    // The quiescence search probes the table; nothing writes it, so it stays empty and every
    // verdict depends on the position alone.
    if (!transTable.resize(1, 1)) {
        std::fprintf(stderr, "drelva-util positions: cannot allocate the transposition table\n");
        return 1;
    }
    auto search = std::make_unique<Search>();
    search->isMain = true;

    WholeFile output;
    std::string error;
    if (!output.open(outputFile, error)) {
        std::fprintf(stderr, "drelva-util positions: %s\n", error.c_str());
        return 1;
    }
    Totals totals;
    uint32_t lastReport = getTickCount();
    std::string lines;  // one game's positions, written once the whole game has been read
    for (const std::string& file : inputs) {
        std::FILE* in = std::fopen(file.c_str(), "rb");
        if (!in) {
            std::fprintf(stderr, "drelva-util positions: cannot read %s\n", file.c_str());
            return 1;  // the partial output is discarded with `output`
        }
        PgnReader reader(in);
        PgnGame game;
        while (reader.next(game)) {
            ++totals.games;
            const auto warn = [&](const std::string& why) {
                ++totals.damaged;
                std::fprintf(stderr, "drelva-util positions: %s: game %lld skipped: %s\n",
                             file.c_str(), (long long)game.number, why.c_str());
            };
            if (!game.damage.empty()) {
                warn(game.damage);
                continue;
            }
            const double result = gameResultOf(game);
            if (result == -2) {
                warn("the result tag and the termination marker disagree");
                continue;
            }
            if (result < 0) {
                ++totals.noResult;
                continue;
            }
            lines.clear();
            int64_t kept = 0, quiet = 0;
            const bool read = replayGame(
                game, search->position,
                [&](Position& pos, Move move, int ply) {
                    if (pos.ply < minPly) return;
                    int score = 0;
                    const bool wanted = network ? isScoredQuiet(pos, move, game.notes[ply], score)
                                                : isQuietPosition(*search, move);
                    if (!wanted || quiet++ % every != 0) return;
                    lines += network ? scoredRecord(pos, score, result)
                                     : positionLine(result, positionToFen(pos)) + "\n";
                    ++kept;
                },
                error);
            if (!read) {
                warn(error);
                continue;
            }
            std::fwrite(lines.data(), 1, lines.size(), output.file);
            totals.positions += kept;
            if (getTickCount() - lastReport >= ProgressMs) {
                lastReport = getTickCount();
                progress(totals, file, reader.bytesRead());
            }
        }
        const bool failed = std::ferror(in);
        totals.bytes += reader.bytesRead();
        std::fclose(in);
        if (failed) {
            std::fprintf(stderr, "drelva-util positions: error reading %s\n", file.c_str());
            return 1;
        }
    }
    if (!output.commit(error)) {
        std::fprintf(stderr, "drelva-util positions: %s\n", error.c_str());
        return 1;
    }
    std::fprintf(stderr,
                 "positions: %lld games read, %lld skipped (%lld without a result, %lld "
                 "damaged), %lld positions written to %s\n",
                 (long long)totals.games, (long long)(totals.noResult + totals.damaged),
                 (long long)totals.noResult, (long long)totals.damaged, (long long)totals.positions,
                 outputFile.c_str());
    return 0;
}
