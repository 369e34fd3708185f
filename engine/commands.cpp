// The UCI command handlers and the command loop. Every change to the search threads goes
// through the main object's thread pool.
#include "engine/commands.h"

#include <memory>

#include "board/notation.h"
#include "control/threads.h"
#include "engine/input.h"
#include "engine/options.h"
#include "engine/parsing.h"
#include "engine/uci.h"
#include "io/lines.h"
#include "search/transposition.h"
#include "tune/optimiser.h"

namespace {

constexpr auto Relaxed = std::memory_order_relaxed;

// A FEN is tried here first, so that a rejected one leaves every search object as it was.
Position& scratchPosition() {
    static std::unique_ptr<Position> scratch = std::make_unique<Position>();
    return *scratch;
}

}  // namespace

void waitForSearchEnd(MainSearch& main) {
    // A go, a position, a new game or an option that arrives during a search (the protocol
    // forbids it) ends that search first; it prints its bestmove as after stop.
    main.threads.stopAndWait();
}

void goCommand(MainSearch& main, const std::vector<std::string>& tokens) {
    // A go during a search (the protocol forbids it) ends that search first, as position
    // does; waiting for it instead would wait for ever after a go infinite, and then neither
    // quit nor the end of input would be read. Once it has ended, the side to move and
    // everything else the search threads touched are ours to read.
    waitForSearchEnd(main);
    SearchLimits limits;
    if (!parseGoLimits(tokens, main.position.side == White, limits, main.moveOverhead)) {
        sendLine("Fatal error: invalid parameters for go command");
        return;
    }
    transTable.age.fetch_add(1, Relaxed);
    main.searchMoveCount = parseSearchMoves(tokens, main.position, main.searchMoves);
    main.threads.start(limits, goRequestsPonder(tokens));
}

void positionCommand(MainSearch& main, const std::vector<std::string>& tokens) {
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
        main.threads.setFen(fen, main.chess960);
    } else if (tokens[1] == "startpos") {
        main.threads.setStart(main.chess960);
        movesAt = findToken(tokens, 2, "moves");
    } else {
        return;
    }
    // A move that is not legal ends the list there: every position stays the same game.
    for (size_t i = movesAt + 1; i < tokens.size(); ++i) {
        Move move = parseMove(tokens[i], main.position);
        if (move == NoMove) break;
        main.threads.playMove(move);
    }
}

void isReadyCommand(MainSearch&) {
    // Every command before this one has been carried out (the loop handles them in order),
    // so the answer is due at once; a running search goes on, as the protocol wants.
    sendLine("readyok");
}

void stopCommand(MainSearch& main) {
    // The stopped search's bestmove is the answer to this stop: it is written before the
    // loop reads on, so that it precedes whatever the next commands print (a readyok, a new
    // search's lines). A GUI that waits for readyok must not take it for the next answer.
    waitForSearchEnd(main);
}

void ponderHitCommand(MainSearch& main) { main.threads.ponderHit(); }

void newGame(MainSearch& main) {
    waitForSearchEnd(main);
    main.position.setStart(main.chess960);
    transTable.clear(int(main.threads.threadCount()));
    transTable.age.store(0, Relaxed);
    main.threads.clearTables();
}

void executeLine(MainSearch& main, const std::string& line) {
    switch (recognizeCommand(line)) {
    case Command::Go: goCommand(main, tokenize(line, " ")); break;
    case Command::Position: positionCommand(main, tokenize(line, " ")); break;
    case Command::SetOption: setOptionCommand(main, tokenize(line, " ")); break;
    case Command::IsReady: isReadyCommand(main); break;
    case Command::Stop: stopCommand(main); break;
    case Command::PonderHit: ponderHitCommand(main); break;
    case Command::Quit: endProcess(0);  // never returns
    case Command::NewGame: newGame(main); break;
    case Command::Uci: uciCommand(); break;
    case Command::Tune:
        waitForSearchEnd(main);  // the tuner rewrites the evaluation tables
        tuneCommand();           // no fall-through: it never returns, the tuner runs until the end
    case Command::Eval: break;
    case Command::None: break;
    }
}

int prepareEngine(MainSearch& main) {
    // Every option's default: the table's 128 MB (a table that cannot be had ends the process
    // with status 1 after the fatal error line), one thread, full strength.
    applyOptionDefaults(main);
    // The main search thread starts before the first command rather than at the first go, so
    // that it exists before workers take whatever threads and memory the system has left.
    if (!main.threads.startOwnerThread()) {
        sendLine("Fatal error: unable to start the search thread");
        return 1;
    }
    return 0;
}

int commandLoop(MainSearch& main) {
    sendLine(std::string("Drelva ") + EngineVersion + " by Halvmark");
    if (const int status = prepareEngine(main)) return status;
    std::string line;
    // The end of input ends the process as quit does, even while a search runs.
    while (readLine(stdin, line))
        executeLine(main, line);
    endProcess(0);
}
