// The UCI command loop and the handlers that hand work to the search threads.
#include "engine/commands.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <memory>
#include <mutex>
#include <thread>

#include "board/notation.h"
#include "control/search.h"
#include "engine/uci.h"
#include "io/lines.h"
#include "search/transposition.h"
#include "tune/optimiser.h"

namespace {

constexpr auto Relaxed = std::memory_order_relaxed;

// The limits of the last go command: filled by parseGoLimits, kept between commands.
SearchLimits pendingLimits;
// The limits of the last go that started a search; ponderhit switches to these. (The pending
// record is rewritten even by a go that fails, so it is not the same thing.)
SearchLimits startedLimits;

struct CommandWord {
    const char* word;
    size_t length;
    Command command;
};

// Tested in this order; "ucinewgame" must come before "uci".
constexpr CommandWord CommandWords[] = {
    {"go", 2, Command::Go},
    {"position", 8, Command::Position},
    {"setoption", 9, Command::SetOption},
    {"isready", 7, Command::IsReady},
    {"stop", 4, Command::Stop},
    {"ponderhit", 9, Command::PonderHit},
    {"quit", 4, Command::Quit},
    {"ucinewgame", 10, Command::NewGame},
    {"uci", 3, Command::Uci},
    {"tune", 4, Command::Tune},
    {"eval", 4, Command::Eval},
};

// A FEN is tried here first, so that a rejected one leaves every search object as it was.
Position& scratchPosition() {
    static std::unique_ptr<Position> scratch = std::make_unique<Position>();
    return *scratch;
}

size_t findToken(const std::vector<std::string>& tokens, size_t from, const char* word) {
    for (size_t i = from; i < tokens.size(); ++i)
        if (tokens[i] == word) return i;
    return tokens.size();
}

}  // namespace

void waitForSearchEnd(Search& main) {
    // A go, a position, a new game or an option that arrives during a search (the protocol
    // forbids it) ends that search first; it prints its bestmove as after stop.
    if (main.searchRequest.load() != 0) {
        for (uint32_t k = 0; k < main.workerCount; ++k) {
            main.workers[k]->abortSearch.store(true, Relaxed);
            main.workers[k]->raiseFlags(StopByLimit);
        }
        main.raiseFlags(StopRequested);
    }
    // Each search thread releases its mutex when its search is over. Taking them in turn
    // orders everything those searches did before what the caller is about to change.
    { std::lock_guard<std::mutex> lock(main.mutex); }
    for (uint32_t k = 0; k < main.workerCount; ++k) {
        std::lock_guard<std::mutex> lock(main.workers[k]->mutex);
    }
}

Command recognizeCommand(const std::string& line) {
    for (const CommandWord& entry : CommandWords)
        if (line.compare(0, entry.length, entry.word) == 0) return entry.command;
    return Command::None;
}

std::vector<std::string> tokenize(const std::string& line, const std::string& delimiters) {
    std::vector<std::string> tokens;
    size_t start = line.find_first_not_of(delimiters);
    while (start != std::string::npos) {
        size_t end = line.find_first_of(delimiters, start);
        if (end == std::string::npos) end = line.size();
        tokens.push_back(line.substr(start, end - start));
        start = line.find_first_not_of(delimiters, end);
    }
    return tokens;
}

int32_t parseInteger(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > int64_t(INT32_MAX) + 1) value = int64_t(INT32_MAX) + 1;  // saturate
    }
    if (negative) value = -value;
    if (value > INT32_MAX) value = INT32_MAX;
    return int32_t(value);
}

bool readLine(std::FILE* in, std::string& line) {
    line.clear();
    int c = std::getc(in);
    if (c == EOF) return false;
    for (; c != EOF && c != '\n'; c = std::getc(in))
        if (line.size() < MAX_LINE) line.push_back(char(c));
    // GUIs on Windows end their lines with CR LF.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

bool parseGoLimits(const std::vector<std::string>& tokens, bool whiteToMove, SearchLimits& l,
                   uint32_t moveOverhead) {
    l = SearchLimits();  // 1000 ms budgets, everything else 0
    for (size_t i = 1; i < tokens.size(); ++i) {
        const std::string& word = tokens[i];
        const bool hasValue = i + 1 < tokens.size();
        auto value = [&] { return uint32_t(parseInteger(tokens[i + 1])); };

        if (word == "infinite") {
            l.infinite = true;
            break;
        }
        if (word == "depth" || word == "nodes" || word == "movetime") {
            if (!hasValue) return false;
            uint32_t& field = word == "depth"   ? l.depthLimit
                              : word == "nodes" ? l.nodeLimit
                                                : l.moveTime;
            field = value();
            break;
        }
        if (word == "movestogo" || word == "wtime" || word == "btime") {
            if (!hasValue) return false;
            uint32_t& field = word == "movestogo"                ? l.movesToGo
                              : (word == "wtime") == whiteToMove ? l.myTime
                                                                 : l.oppTime;
            field = value();
            ++i;
            continue;
        }
        if ((word == "winc" && whiteToMove) || (word == "binc" && !whiteToMove)) {
            if (!hasValue) return false;
            l.increment = value();
            ++i;
        }
        // Anything else, "ponder" and the other side's increment included, is passed over.
    }
    // The time lost per move outside the engine (GUI, network) is never ours to spend. A clock
    // it swallows whole leaves 1 ms, which still caps the budget (0 would mean no clock).
    if (moveOverhead != 0 && l.myTime != 0)
        l.myTime = l.myTime > moveOverhead ? l.myTime - moveOverhead : 1;
    computeTimeBudget(l);
    return true;
}

bool goRequestsPonder(const std::vector<std::string>& tokens) {
    // Adapters put "ponder" where they like: first, or after the clocks.
    return findToken(tokens, 1, "ponder") < tokens.size();
}

int parseSearchMoves(const std::vector<std::string>& tokens, Position& pos, Move* moves) {
    int count = 0;
    for (size_t i = findToken(tokens, 1, "searchmoves") + 1; i < tokens.size(); ++i) {
        const Move m = parseMove(tokens[i], pos);
        if (m == NoMove) break;  // the list ends at the first word that is not a legal move
        if (std::find(moves, moves + count, m) == moves + count && count < MAX_MOVES)
            moves[count++] = m;
    }
    return count;
}

void goCommand(Search& main, const std::vector<std::string>& tokens) {
    // A go during a search (the protocol forbids it) ends that search first, as position
    // does; waiting for it instead would wait for ever after a go infinite, and then neither
    // quit nor the end of input would be read. Once it has ended, the side to move and
    // everything else the search threads touched are ours to read.
    waitForSearchEnd(main);
    std::unique_lock<std::mutex> lock(main.mutex);
    if (!parseGoLimits(tokens, main.position.side == White, pendingLimits, main.moveOverhead)) {
        lock.unlock();
        sendLine("Fatal error: invalid parameters for go command");
        return;
    }
    transTable.age.fetch_add(1, Relaxed);
    main.isMain = true;
    main.limits.set(pendingLimits);
    startedLimits = pendingLimits;
    main.searchRequest.store(1, Relaxed);
    main.ponderRequest = goRequestsPonder(tokens);
    main.searchMoveCount = parseSearchMoves(tokens, main.position, main.searchMoves);
    main.flags.store(0);  // the search marks its start by setting its mode bit
    lock.unlock();
    main.wakeCondition.notify_one();
    if (!main.searchThread.joinable()) main.searchThread = std::thread(threadLoop, &main);

    // Do not read the next command before the search has begun: a stop or ponderhit that
    // came before its start would be overwritten by it and lost.
    const uint32_t start = getTickCount();
    while (main.flags.load() == 0 && getTickCount() - start < 2000)
        std::this_thread::sleep_for(std::chrono::microseconds(50));
}

void positionCommand(Search& main, const std::vector<std::string>& tokens) {
    if (tokens.size() < 2) {
        sendLine("Fatal error: invalid parameters for position command");
        return;
    }
    waitForSearchEnd(main);
    size_t movesAt;
    if (tokens[1] == "fen") {
        movesAt = findToken(tokens, 2, "moves");
        std::string fen;
        for (size_t i = 2; i < movesAt; ++i) {
            if (i > 2) fen += ' ';
            fen += tokens[i];
        }
        // A rejected FEN changes no search object, and the moves that follow it are not
        // played: they belong to a position we do not have.
        if (!scratchPosition().setFen(fen, main.chess960)) {
            sendLine("Invalid fen " + fen);
            return;
        }
        for (uint32_t k = 0; k < main.workerCount; ++k)
            main.workers[k]->position.setFen(fen, main.chess960);
        main.position.setFen(fen, main.chess960);
    } else if (tokens[1] == "startpos") {
        for (uint32_t k = 0; k < main.workerCount; ++k)
            main.workers[k]->position.setStart(main.chess960);
        main.position.setStart(main.chess960);
        movesAt = findToken(tokens, 2, "moves");
    } else {
        return;
    }
    // A move that is not legal ends the list there: every position stays the same game.
    for (size_t i = movesAt + 1; i < tokens.size(); ++i) {
        Move move = parseMove(tokens[i], main.position);
        if (move == NoMove) break;
        applyMoveAllThreads(main, move);
    }
}

void applyMoveAllThreads(Search& main, Move move) {
    // A very long game would run the undo stack out of room; only the recent records can
    // matter for repetitions (a capture or pawn move every 100 plies at the latest).
    for (uint32_t k = 0; k < main.workerCount; ++k) {
        Position& pos = main.workers[k]->position;
        if (pos.undoCount >= HISTORY_LIMIT) pos.trimHistory(HISTORY_KEEP);
    }
    if (main.position.undoCount >= HISTORY_LIMIT) main.position.trimHistory(HISTORY_KEEP);

    for (uint32_t k = 0; k < main.workerCount; ++k)
        main.workers[k]->position.makeMove(move);
    main.position.makeMove(move);
}

void isReadyCommand(Search&) {
    // Every command before this one has been carried out (the loop handles them in order),
    // so the answer is due at once; a running search goes on, as the protocol wants.
    sendLine("readyok");
}

void stopCommand(Search& main) {
    main.raiseFlags(StopRequested);
}

void ponderHitCommand(Search& main) {
    main.searchStart.store(getTickCount(), Relaxed);
    main.limits.set(startedLimits);
    main.flags.store(startedLimits.infinite ? InfiniteSearch : LimitedSearch);
    // A ponder search that has already finished waits for this; let it answer now.
    if (main.waitingForStop.load()) main.raiseFlags(StopRequested);
}

void newGame(Search& main) {
    waitForSearchEnd(main);
    main.position.setStart(main.chess960);
    transTable.clear(int(main.workerCount) + 1);
    transTable.age.store(0, Relaxed);
    main.clearOrderingTables();
    for (uint32_t k = 0; k < main.workerCount; ++k)
        main.workers[k]->clearOrderingTables();
}

void executeLine(Search& main, const std::string& line) {
    switch (recognizeCommand(line)) {
    case Command::Go:
        goCommand(main, tokenize(line, " "));
        break;
    case Command::Position:
        positionCommand(main, tokenize(line, " "));
        break;
    case Command::SetOption:
        setOptionCommand(main, tokenize(line, " "));
        break;
    case Command::IsReady:
        isReadyCommand(main);
        break;
    case Command::Stop:
        stopCommand(main);
        break;
    case Command::PonderHit:
        ponderHitCommand(main);
        break;
    case Command::Quit:
        endProcess(0);
    case Command::NewGame:
        newGame(main);
        break;
    case Command::Uci:
        uciCommand();
        break;
    case Command::Tune:
        waitForSearchEnd(main);  // the tuner rewrites the evaluation tables
        tuneCommand();
    case Command::Eval:
        break;
    case Command::None:
        break;
    }
}

int commandLoop(Search& main) {
    sendLine(std::string("Drelva ") + EngineVersion + " by Halvmark");
    if (!transTable.resize(128, 1)) {
        sendLine("Fatal error: unable to allocate memory for transposition table");
        return 1;
    }
    std::string line;
    // The end of input ends the process as quit does, even while a search runs.
    while (readLine(stdin, line))
        executeLine(main, line);
    endProcess(0);
}
