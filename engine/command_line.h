// Commands given on the command line, one argument each: what a distributed tester runs
// (./engine bench, ./engine "genfens ..." quit) and any UCI command, e.g.
// drelva "position startpos" "go depth 10" quit. Without arguments the engine is the plain
// UCI engine of the command loop.
#pragma once
#include <string>
#include <vector>

struct MainSearch;

// Whether the argument is a command the command line runs: "bench [DEPTH]", a well-formed
// "genfens N seed S book B ...", or a line whose first word is a UCI command word. A "go"
// that only a stop could end (infinite, ponder) is refused: nothing would send the stop.
// False, with the reason, otherwise.
bool checkArgument(const std::string& argument, std::string& error);

// Runs the arguments in order, without the banner: a search started by one finishes before
// the next runs. Ends the process: status 0 after the last argument (or at quit), 1 when the
// engine cannot start or a bench or genfens fails (its error line on standard error).
[[noreturn]] void runArguments(MainSearch& main, const std::vector<std::string>& arguments);
