// Shared set-up for the evaluation tests: positions from FEN, trial weights, mirroring.
#pragma once
#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "board/notation.h"
#include "eval/evaluate.h"
#include "eval/params.h"
#include "eval/pawns.h"
#include "tests/support.h"

// A heap-allocated Position set from a FEN (the Position carries its own pawn table).
inline std::unique_ptr<Position> positionFromFen(const std::string& fen) {
    auto pos = std::make_unique<Position>();
    EXPECT_TRUE(pos->setFen(fen)) << fen;
    return pos;
}

// The index of a parameter in ParamTable, which is also its line in a weights file less one.
inline int paramIndex(const char* name) {
    for (int i = 0; i < PARAM_COUNT; ++i)
        if (std::strcmp(ParamTable[i].name, name) == 0) return i;
    ADD_FAILURE() << "no parameter " << name;
    return 0;
}

inline int32_t paramOffset(const char* name) {
    for (const ParamDescriptor& d : ParamTable)
        if (std::strcmp(d.name, name) == 0) return d.offset;
    ADD_FAILURE() << "no parameter " << name;
    return 0;
}

// Installs trial weights for one test and puts the defaults back afterwards. Starts from all
// zeros, so that a test can switch on exactly the terms it looks at.
struct TrialWeights {
    std::vector<int32_t> values = std::vector<int32_t>(WEIGHT_COUNT, 0);
    ~TrialWeights() {
        deriveEvalTables(std::vector<int32_t>(DefaultWeights, DefaultWeights + WEIGHT_COUNT));
    }
    void set(const char* quantity, int element, int32_t mid, int32_t end) {
        values[paramOffset(("Mid_" + std::string(quantity)).c_str()) + element] = mid;
        values[paramOffset(("End_" + std::string(quantity)).c_str()) + element] = end;
    }
    void apply() { deriveEvalTables(values); }
};

// Placement and side to move of a Position as FEN text (castling and en passant, which the
// evaluation never reads, are left out).
inline std::string placementFen(const Position& pos) {
    const std::string fen = positionToFen(pos);
    const size_t sideEnd = fen.find(' ', fen.find(' ') + 1);
    return fen.substr(0, sideEnd) + " - - 0 1";
}

// The colour-mirrored twin: board flipped top to bottom, colours and side to move swapped.
inline std::string mirrorFen(const std::string& fen) {
    std::vector<std::string> fields;
    size_t start = 0;
    while (start < fen.size()) {
        size_t end = fen.find(' ', start);
        if (end == std::string::npos) end = fen.size();
        if (end > start) fields.push_back(fen.substr(start, end - start));
        start = end + 1;
    }
    auto swapCase = [](std::string text) {
        for (char& ch : text)
            if (std::isalpha(static_cast<unsigned char>(ch)))
                ch = std::isupper(static_cast<unsigned char>(ch)) ? char(std::tolower(ch))
                                                                  : char(std::toupper(ch));
        return text;
    };
    std::vector<std::string> rows;
    start = 0;
    const std::string& placement = fields[0];
    while (true) {
        size_t end = placement.find('/', start);
        rows.push_back(placement.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    std::string out;
    for (size_t i = rows.size(); i-- > 0;)
        out += swapCase(rows[i]) + (i ? "/" : "");
    out += fields.size() > 1 && fields[1] == "b" ? " w" : " b";
    out += " " + (fields.size() > 2 ? swapCase(fields[2]) : std::string("-"));
    std::string ep = fields.size() > 3 ? fields[3] : "-";
    if (ep != "-" && ep.size() == 2) ep[1] = char('1' + ('8' - ep[1]));
    out += " " + ep;
    for (size_t i = 4; i < fields.size(); ++i)
        out += " " + fields[i];
    return out;
}
