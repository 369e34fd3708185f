#include "engine/input.h"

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
