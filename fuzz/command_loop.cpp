// libFuzzer target for the command loop as a whole: sequences of commands as a GUI (or a
// broken one) sends them, searches with go and stop among them, thread, hash, skill and
// tablebase changes, positions and raw junk lines. A watchdog fails the run when a command
// does not return within WatchdogMs; after every input the search must be idle again and
// every go that started a search must have been answered by exactly one bestmove line.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "board/movegen.h"
#include "board/notation.h"
#include "control/threads.h"
#include "control/timeman.h"
#include "engine/commands.h"
#include "engine/parsing.h"
#include "engine/startup.h"
#include "io/lines.h"
#include "platform/process.h"
#include "search/transposition.h"

namespace {

constexpr uint32_t WatchdogMs = 10000;  // far above what any single command may take
constexpr size_t MAX_COMMANDS = 48;

// Positions worth searching from: openings, middlegames, endgames the reference tables
// cover, finished games, forced moves, a fifty-move count about to run out.
const char* const Fens[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R1BQKB1R w KQ - 0 8",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/8/8/4k3/8/3r4/8/2QK4 w - - 0 1",
    "8/8/8/8/8/2k5/8/K6Q w - - 0 1",
    "3q4/6p1/K5Q1/2k5/8/8/8/8 b - - 0 1",
    "8/8/8/KP6/4k3/8/8/8 b - - 0 1",
    "8/8/8/4pP2/5K2/1k6/8/8 w - e6 0 1",
    "7k/8/8/8/8/8/6q1/7K w - - 0 1",
    "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1",
    "k7/8/1Q6/8/8/8/8/7K b - - 0 1",
    "8/8/8/8/8/8/8/K1k5 w - - 0 1",
    "8/5pk1/6p1/7p/R6P/6P1/r4PK1/8 w - - 99 80",
    "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1",
    "3R2k1/5ppp/8/8/8/8/5PPP/6K1 b - - 0 1",
};

// Numbers as a GUI might send them, sane and broken.
const char* const OddNumbers[] = {"0", "-1", "4294967295", "2147483648", "-99999999999", "abc"};

int outputPipe = -1;  // the reading end of standard output
std::atomic<uint64_t> bestMoveLines{0};
std::atomic<uint64_t> syncSeen{0};

std::atomic<uint32_t> commandStart{0};  // 1 + the tick when the running command began, 0 idle
std::mutex commandMutex;
std::string currentCommand;

void readOutput() {
    std::string pending;
    char buffer[65536];
    for (;;) {
        const long n = readCaptured(outputPipe, buffer, sizeof buffer);
        if (n <= 0) return;
        pending.append(buffer, size_t(n));
        size_t start = 0;
        for (size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
            if (pending.compare(start, 8, "bestmove") == 0) bestMoveLines.fetch_add(1);
            if (pending.compare(start, 5, "sync ") == 0)
                syncSeen.store(std::strtoull(pending.c_str() + start + 5, nullptr, 10));
        }
        pending.erase(0, start);
    }
}

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "command loop fuzz: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

void watch() {
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        uint32_t start = commandStart.load();
        if (start != 0 && getTickCount() + 1 - start > WatchdogMs) {
            std::lock_guard<std::mutex> lock(commandMutex);
            fail("hang: '" + currentCommand + "' has not returned");
        }
    }
}

void beginCommand(const std::string& line) {
    {
        std::lock_guard<std::mutex> lock(commandMutex);
        currentCommand = line.substr(0, 200);
    }
    commandStart.store(getTickCount() + 1);
}

void endCommand() { commandStart.store(0); }

MainSearch* setUp() {
    initGlobalTables();
    // Everything the engine writes goes into a pipe that one thread reads and counts.
    if ((outputPipe = captureStandardOutput()) < 0) return nullptr;
    std::thread(readOutput).detach();
    std::thread(watch).detach();
    if (!transTable.resize(2, 1)) return nullptr;
    static std::unique_ptr<MainSearch> main = std::make_unique<MainSearch>();
    main->position.setStart();
    main->probeDepth = 1;
    return main.get();
}

std::string tableDirectory() {
    const char* env = std::getenv("DRELVA_SHARED_DIR");
    std::string dir = env && *env ? env : DRELVA_SHARED_DIR;
    return dir + "/syzygy";
}

// Reads the input a byte at a time; 0 once it is used up.
struct Bytes {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool done() const { return at >= size; }
    uint8_t next() { return at < size ? data[at++] : 0; }
    uint32_t number(uint32_t limit) { return (uint32_t(next()) << 8 | next()) % limit; }
    std::string clock() {
        uint8_t kind = next();
        if (kind < 16) return OddNumbers[kind % 6];
        return std::to_string(number(65536) * (kind & 3 ? 1 : 50));
    }
};

// Legal moves from a position, chosen by the input, in coordinate notation.
std::string legalMoves(Position& pos, Bytes& in) {
    std::string text;
    int count = in.next() % 24;
    for (int i = 0; i < count; i++) {
        MoveList list;
        generateAll(pos, list);
        std::vector<Move> legal;
        for (uint64_t k = 0; k < list.count; k++)
            if (pos.makeMove(list[k])) {
                legal.push_back(list[k]);
                pos.unmakeMove();
            }
        if (legal.empty()) break;
        Move m = legal[in.next() % legal.size()];
        text += " " + moveToUci(m);
        pos.makeMove(m);
    }
    return text;
}

std::string nextCommand(Bytes& in) {
    static const std::string tables = tableDirectory();
    static Position scratch;
    switch (in.next() % 22) {
    case 0: return "go infinite";
    case 1: return "go depth " + std::to_string(1 + in.next() % 4);
    case 2: return "go nodes " + std::to_string(in.number(50000));
    case 3: return "go movetime " + std::to_string(in.next() % 40);
    case 4: {
        std::string line = "go wtime " + in.clock() + " btime " + in.clock();
        if (in.next() & 1) line += " winc " + in.clock() + " binc " + in.clock();
        if (in.next() & 1) line += " movestogo " + std::to_string(in.next() % 50);
        return line;
    }
    case 5: return "go ponder wtime " + in.clock() + " btime " + in.clock();
    case 6: return "stop";
    case 7: return "ponderhit";
    case 8: return "isready";
    case 9: return "ucinewgame";
    case 10: {
        scratch.setStart();
        return "position startpos moves" + legalMoves(scratch, in);
    }
    case 11: {
        const char* fen = Fens[in.next() % (sizeof Fens / sizeof Fens[0])];
        scratch.setFen(fen);
        return std::string("position fen ") + fen + " moves" + legalMoves(scratch, in);
    }
    case 12: return "setoption name Threads value " + std::to_string(1 + in.next() % 4);
    case 13: return "setoption name Hash value " + std::to_string(1 + in.next() % 4);
    case 14: {
        uint8_t v = in.next();
        return "setoption name Skill Level value " +
               (v < 8 ? std::string(OddNumbers[v % 6]) : std::to_string(int(int8_t(v)) % 24));
    }
    case 15: return "setoption name SyzygyPath value " + (in.next() & 1 ? tables : "<empty>");
    case 16: return "setoption name SyzygyProbeDepth value " + std::to_string(in.next() % 8);
    case 17: return "uci";
    case 18: return "eval";
    case 19: {
        std::this_thread::sleep_for(std::chrono::milliseconds(in.next() % 30));
        return "";
    }
    default: {
        // A raw line: anything but the commands that end the process or never return
        // (quit, tune, and a Hash that cannot be had among the options).
        size_t length = in.next() % 64;
        std::string line;
        while (line.size() < length && !in.done()) {
            char c = char(in.next());
            if (c == '\n') break;
            line.push_back(c);
        }
        Command command = recognizeCommand(line);
        if (command == Command::Quit || command == Command::Tune || command == Command::SetOption)
            return "";
        return line;
    }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static MainSearch* main = setUp();
    if (!main) return 0;
    static uint64_t syncCount = 0;
    Bytes in{data, size};

    const uint64_t answersBefore = bestMoveLines.load();
    uint64_t searches = 0;
    auto run = [&](const std::string& line) {
        if (recognizeCommand(line) == Command::Go) {
            SearchLimits ignored;
            searches += parseGoLimits(tokenize(line, " "), true, ignored);
        }
        beginCommand(line);
        executeLine(*main, line);
        endCommand();
    };
    run("position startpos");
    run("setoption name Skill Level value 20");
    for (size_t n = 0; n < MAX_COMMANDS && !in.done(); n++) {
        std::string line = nextCommand(in);
        if (!line.empty()) run(line);
    }

    // Back to idle: the last search is ended, and every one of them has answered once.
    beginCommand("(end of input: waiting for the search to end)");
    waitForSearchEnd(*main);
    for (uint32_t k = 0; k < main->threads.workers.count; ++k)
        if (main->threads.worker(k).searchRequest.load()) fail("a worker is still searching");
    sendLine("sync " + std::to_string(++syncCount));
    while (syncSeen.load() != syncCount)
        std::this_thread::yield();
    endCommand();
    const uint64_t answers = bestMoveLines.load() - answersBefore;
    if (answers != searches)
        fail(std::to_string(searches) + " searches gave " + std::to_string(answers) +
             " bestmove lines");
    return 0;
}
