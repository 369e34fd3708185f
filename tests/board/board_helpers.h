// Helpers shared by the board tests: positions from FEN, legal move sets, move lookup.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "board/movegen.h"
#include "board/notation.h"
#include "board/position.h"

inline void setFenOrFail(Position& pos, const std::string& fen, bool chess960 = false) {
    ASSERT_TRUE(pos.setFen(fen, chess960)) << fen;
}

inline std::vector<std::string> uciList(const MoveList& list) {
    std::vector<std::string> out;
    for (uint64_t i = 0; i < list.count; i++)
        out.push_back(moveToUci(list[i]));
    return out;
}

// The moves of a list that makeMove accepts, as sorted move words.
inline std::vector<Move> legalOf(Position& pos, const MoveList& list) {
    std::vector<Move> out;
    for (uint64_t i = 0; i < list.count; i++) {
        if (!pos.makeMove(list[i])) continue;
        pos.unmakeMove();
        out.push_back(list[i]);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The generated move with this coordinate text, or NoMove.
inline Move findMove(const Position& pos, const std::string& uci) {
    MoveList list;
    generateAll(pos, list);
    for (uint64_t i = 0; i < list.count; i++)
        if (moveToUci(list[i]) == uci) return list[i];
    return NoMove;
}

inline void playOrFail(Position& pos, const std::string& uci) {
    Move m = findMove(pos, uci);
    ASSERT_NE(m, NoMove) << uci;
    ASSERT_TRUE(pos.makeMove(m)) << uci;
}
