// Shared set-up for the search-core tests: heap search objects on a FEN, moves from text.
#pragma once
#include <memory>
#include <string>

#include "board/notation.h"
#include "control/search.h"
#include "search/transposition.h"
#include "tests/support.h"

// A search object (about 18 MB, so never on the stack) set to the given position.
inline std::unique_ptr<Search> searchOn(const std::string& fen) {
    auto s = std::make_unique<Search>();
    EXPECT_TRUE(s->position.setFen(fen)) << fen;
    return s;
}

// The legal move the coordinate text denotes; fails the test when there is none.
inline Move moveOf(Search& s, const std::string& text) {
    Move m = parseMove(text, s.position);
    EXPECT_NE(m, NoMove) << "not a legal move here: " << text;
    return m;
}

// A small zeroed global table, so that searches start from nothing.
inline void freshTable() {
    if (transTable.entryCount != 65536) {
        ASSERT_TRUE(transTable.resize(1, 1));
    }
    ASSERT_TRUE(transTable.clear(1));
    transTable.age = 0;
}
