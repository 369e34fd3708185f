// The one way the program writes to standard output, and the one way it ends. Every folder
// may include this header; it includes nothing of theirs.
#pragma once
#include <cstdio>
#include <string>

// Where the lines go: standard output unless changed; nullptr drops them (drelva-util bench
// silences its searches, tests capture them in a file). Change it only while no other thread
// writes.
extern std::FILE* lineOutput;

// Sends the lines to another place (nullptr: nowhere) for the guard's lifetime, then back to
// where they went before.
struct LineOutputRedirect {
    std::FILE* saved;
    explicit LineOutputRedirect(std::FILE* to) : saved(lineOutput) { lineOutput = to; }
    ~LineOutputRedirect() { lineOutput = saved; }
    LineOutputRedirect(const LineOutputRedirect&) = delete;
    LineOutputRedirect& operator=(const LineOutputRedirect&) = delete;
};

// Writes the text and a line feed with one call and flushes them, so that the lines of the
// command loop and of the main search thread never interleave within a line.
void sendLine(const std::string& text);

// The same without the line feed: a progress line that the next one overwrites in place.
void sendText(const std::string& text);

// Flushes the output and ends the process at once with the given status, without running
// destructors under threads that may still be searching.
[[noreturn]] void endProcess(int status);
