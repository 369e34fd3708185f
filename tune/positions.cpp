// Reading the tuner's positions file.
#include "tune/positions.h"

#include <cstring>
#include <fstream>
#include <mutex>
#include <set>

#include "io/lines.h"

std::vector<TuningRecord> loadPositions(const std::string& fileName) {
    std::vector<TuningRecord> positions;
    std::ifstream in(fileName);
    if (!in) return positions;

    std::set<std::string> seen;
    std::string line;
    while (std::getline(in, line)) {
        TuningRecord record{};
        const char mark = line.empty() ? '\0' : line[0];
        if (mark == '1') {
            record.result = 1.0;
        } else if (mark == '0') {
            record.result = 0.0;
        } else if (mark == '=') {
            record.result = 0.5;
        } else {
            sendLine("invalid string: " + line);
            endProcess(1);
        }
        // The FEN starts at the third character; a line of one character gives an empty
        // text, which setFen will reject when the position is evaluated.
        std::string fen = line.size() > 2 ? line.substr(2) : std::string();
        if (fen.size() > size_t(MAX_FEN)) {
            sendLine("invalid length: " + std::to_string(fen.size()));
            endProcess(1);
        }
        if (!seen.insert(fen).second) continue;
        std::memcpy(record.fen, fen.data(), fen.size());
        record.fen[fen.size()] = '\0';
        positions.push_back(record);
    }
    return positions;
}

void rejectFen(const std::string& text) {
    // The first thread to get here reports and ends the program; the others wait for it.
    static std::mutex exitMutex;
    exitMutex.lock();
    sendLine("Invalid fen " + text);
    endProcess(1);
}
