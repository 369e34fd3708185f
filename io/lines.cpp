/*
 * Funnels output through sendText to the current lineOutput, and ends the process without normal
 * exit handling.
 */
#include "io/lines.h"

#include <cstdlib>

std::FILE* lineOutput = stdout;

void sendText(const std::string& text) {
    if (!lineOutput) return;
    std::fwrite(text.data(), 1, text.size(), lineOutput);
    std::fflush(lineOutput);
}

void sendLine(const std::string& text) { sendText(text + '\n'); }

void endProcess(int status) {
    // _Exit may drop buffered stdio output, so both streams are flushed first.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}
