// drelva-util datagen: training positions from self-play. Each thread plays whole games with
// its own search object (all share the transposition table), from openings drawn at random
// from a book, and writes the positions of every finished game at once: sampled FEN lines for
// the tuners, or every quiet position as a network training record.
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "board/random.h"
#include "control/search.h"
#include "io/lines.h"
#include "io/whole_file.h"
#include "nnue/network.h"
#include "platform/console.h"
#include "search/limits.h"
#include "search/transposition.h"
#include "tools/commands.h"
#include "tools/flags.h"
#include "train/records.h"
#include "tune/selfplay.h"

namespace {

int usage() {
    std::fprintf(
        stderr,
        "usage: drelva-util datagen --openings FILE --output FILE [--games N] [--nodes N]\n"
        "                           [--threads N] [--seed S] [--samples N] [--hash MB]\n"
        "                           [--seconds T] [--quiet] [--format fen|network]\n"
        "                           [--random-plies N] [--random-margin CP]\n"
        "                           [--eval classical|network] [--eval-file NET]\n");
    return 2;
}

// Ctrl-C (or SIGTERM) ends the run early but cleanly: no new game starts, the running ones are
// finished, and the file is written as after a complete run. A second signal ends the process
// at once, leaving no file under the output name.
std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

void onInterrupt() { interrupted.store(true, std::memory_order_relaxed); }

// Progress and the summary go to standard error: standard output belongs to the search
// threads' lines, which are switched off for the whole run.
void printLine(const std::string& line) { std::fputs((line + "\n").c_str(), stderr); }

// What the threads share: the next game to start, the output and the running totals.
struct Generator {
    std::vector<std::string> openings;
    SelfPlaySettings settings;
    uint64_t seed = 1;
    int games = 1000;
    uint32_t deadline = 0;  // tick after which no game starts; 0 for none
    uint32_t start = 0;
    bool progress = true;
    bool network = false;  // records of every quiet position instead of sampled FEN lines

    std::atomic<int> nextGame{0};
    std::mutex outputMutex;  // guards everything below
    std::FILE* output = nullptr;
    int finished = 0;
    long long positions = 0;
    int wins = 0, draws = 0, losses = 0;
    long long plies = 0;
};

void report(const Generator& g) {
    const double seconds = (getTickCount() - g.start) / 1000.0;
    char text[256];
    std::snprintf(text, sizeof text,
                  "games %d, positions %lld, White %d-%d-%d, %.1f plies a game, %.1f s, "
                  "%.0f positions/s",
                  g.finished, g.positions, g.wins, g.draws, g.losses,
                  g.finished ? double(g.plies) / g.finished : 0.0, seconds,
                  g.positions / (seconds > 0.001 ? seconds : 0.001));
    printLine(text);
}

std::string fenLines(const SelfPlayGame& game) {
    std::string text;
    for (const std::string& fen : game.samples)
        text += positionLine(game.result, fen) + "\n";
    return text;
}

// The game's quiet positions as records, each labelled with the result for its side to move.
std::string networkRecords(const SelfPlayGame& game) {
    const uint8_t whiteResult = uint8_t(game.result * 2 + 0.5);  // 0 lost, 1 drawn, 2 won
    std::string bytes(game.scored.size() * DATA_RECORD_BYTES, '\0');
    uint8_t* out = reinterpret_cast<uint8_t*>(&bytes[0]);
    for (const ScoredPosition& p : game.scored) {
        const uint8_t result = p.side == White ? whiteResult : uint8_t(2 - whiteResult);
        // A legal position has at most 32 pieces, so the record always fits.
        encodeDataRecord(p.board, p.side, p.score, result, p.fifty, out);
        out += DATA_RECORD_BYTES;
    }
    return bytes;
}

void playGames(Generator& g) {
    auto search = std::make_unique<Search>();
    search->isMain = true;
    search->probeDepth = 1;
    for (;;) {
        if (g.deadline && int32_t(getTickCount() - g.deadline) >= 0) return;
        if (interrupted.load(std::memory_order_relaxed)) return;
        const int index = g.nextGame.fetch_add(1);
        if (index >= g.games) return;
        // Every game has its own random stream: the opening and the node counts.
        uint64_t random = g.seed * 0x9E3779B97F4A7C15ULL + uint64_t(index);
        const std::string& opening = g.openings[nextRandom(random) % g.openings.size()];
        const SelfPlayGame game = playSelfPlayGame(*search, opening, g.settings, random);

        const std::string text = g.network ? networkRecords(game) : fenLines(game);
        std::lock_guard<std::mutex> lock(g.outputMutex);
        std::fwrite(text.data(), 1, text.size(), g.output);
        ++g.finished;
        g.positions += long(g.network ? game.scored.size() : game.samples.size());
        g.plies += game.plies;
        if (game.result > 0.75)
            ++g.wins;
        else if (game.result < 0.25)
            ++g.losses;
        else
            ++g.draws;
        if (g.progress && g.finished % 100 == 0) report(g);
    }
}

}  // namespace

int datagenCommand(int argc, char** argv) {
    Generator g;
    std::string openingsFile, outputFile;
    int threads = 1, hashMb = 16;
    double seconds = 0;
    // The games' evaluation: the classical one unless asked, whatever the engine's default,
    // so that a recipe's data does not change with it.
    bool useNetwork = false;
    std::string evalFile;
    bool numbersRead = true;  // a refused number has been reported; the run ends there
    for (int i = 0; i < argc && numbersRead; ++i) {
        const std::string flag = argv[i];
        const bool hasValue = i + 1 < argc;
        if (flag == "--openings" && hasValue)
            openingsFile = argv[++i];
        else if (flag == "--output" && hasValue)
            outputFile = argv[++i];
        else if (flag == "--games" && hasValue)
            numbersRead = readWholeFlag("datagen", "--games", argv[++i], 0, INT_MAX, g.games);
        else if (flag == "--nodes" && hasValue)
            numbersRead =
                readWholeFlag("datagen", "--nodes", argv[++i], 1, INT_MAX, g.settings.nodes);
        else if (flag == "--threads" && hasValue)
            numbersRead = readWholeFlag("datagen", "--threads", argv[++i], 1, 256, threads);
        else if (flag == "--seed" && hasValue)
            numbersRead = readWholeFlag("datagen", "--seed", argv[++i], 0, NO_FLAG_MAX, g.seed);
        else if (flag == "--samples" && hasValue)
            numbersRead = readWholeFlag("datagen", "--samples", argv[++i], 0, INT_MAX,
                                        g.settings.samplesPerGame);
        else if (flag == "--hash" && hasValue)
            numbersRead = readWholeFlag("datagen", "--hash", argv[++i], 1, 1048576, hashMb);
        else if (flag == "--seconds" && hasValue)
            numbersRead = readRealFlag("datagen", "--seconds", argv[++i], 0, false, seconds);
        else if (flag == "--quiet")
            g.progress = false;
        else if (flag == "--format" && hasValue &&
                 (argv[i + 1] == std::string("fen") || argv[i + 1] == std::string("network")))
            g.network = argv[++i] == std::string("network");
        else if (flag == "--eval" && hasValue && readEvalChoice(argv[i + 1], useNetwork))
            ++i;
        else if (flag == "--eval-file" && hasValue)
            evalFile = argv[++i];
        else if (flag == "--random-plies" && hasValue)
            numbersRead = readWholeFlag("datagen", "--random-plies", argv[++i], 0, 1000,
                                        g.settings.randomPlies);
        else if (flag == "--random-margin" && hasValue)
            numbersRead = readWholeFlag("datagen", "--random-margin", argv[++i], 0, INT_MAX,
                                        g.settings.randomMargin);
        else
            return usage();
    }
    if (!numbersRead) return 2;
    if (openingsFile.empty() || outputFile.empty()) return usage();
    g.settings.keepScored = g.network;
    if (!evalFile.empty()) {
        if (!useNetwork) {
            std::fprintf(stderr, "drelva-util datagen: --eval-file needs --eval network\n");
            return 2;
        }
        const std::string loaded = loadEvalFile(evalFile);
        if (ActiveNetworkName != evalFile) {
            std::fprintf(stderr, "drelva-util datagen: %s\n", loaded.c_str());
            return 1;
        }
    }
    setNetworkEnabled(useNetwork);

    std::ifstream in(openingsFile);
    for (std::string line; std::getline(in, line);) {
        const std::string fen = openingFen(line);
        if (!fen.empty()) g.openings.push_back(fen);
    }
    if (g.openings.empty()) {
        std::fprintf(stderr, "drelva-util datagen: no openings in %s\n", openingsFile.c_str());
        return 1;
    }
    // The positions appear under the output name only once the run is complete.
    WholeFile output;
    std::string error;
    if (!output.open(outputFile, error)) {
        std::fprintf(stderr, "drelva-util datagen: %s\n", error.c_str());
        return 1;
    }
    g.output = output.file;
    if (!transTable.resize(hashMb, threads)) {
        std::fprintf(stderr, "drelva-util datagen: cannot allocate the transposition table\n");
        return 1;
    }

    lineOutput = nullptr;  // the games' info and bestmove lines are nobody's business
    onConsoleStop(onInterrupt);
    g.start = getTickCount();
    if (seconds > 0) g.deadline = g.start + uint32_t(seconds * 1000);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back(playGames, std::ref(g));
    for (std::thread& t : workers)
        t.join();
    if (!output.commit(error)) {
        std::fprintf(stderr, "drelva-util datagen: %s\n", error.c_str());
        return 1;
    }
    report(g);
    return 0;
}
