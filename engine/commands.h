// The UCI command handlers on the main search object (positions, go, isready, stop,
// ponderhit, ucinewgame), the dispatch of a line to its handler and the command loop.
// Reading lines is in engine/input.h, parsing them in engine/parsing.h; the search threads
// are reached only through the main object's thread pool (control/threads.h).
#pragma once
#include <string>
#include <vector>

struct MainSearch;

constexpr const char* EngineVersion = DRELVA_VERSION;  // from the build (CMakeLists.txt)

// Ends a running search (as stop does) and waits until every search thread is idle, so
// that positions, tables and workers can be changed safely.
void waitForSearchEnd(MainSearch& main);

void goCommand(MainSearch& main, const std::vector<std::string>& tokens);
void positionCommand(MainSearch& main, const std::vector<std::string>& tokens);
void isReadyCommand(MainSearch& main);
// Ends a running search and returns once its bestmove has been written.
void stopCommand(MainSearch& main);
void ponderHitCommand(MainSearch& main);
void newGame(MainSearch& main);

// Runs the handler of one input line.
void executeLine(MainSearch& main, const std::string& line);

// Every option's default, the 128 MB transposition table among them, and the main search
// thread. 0, or 1 after the fatal error line when the thread cannot be had (a table that
// cannot be had ends the process with status 1).
int prepareEngine(MainSearch& main);

// Banner, prepareEngine, then commands until quit or end of input. Returns 1 only when
// prepareEngine fails.
int commandLoop(MainSearch& main);
