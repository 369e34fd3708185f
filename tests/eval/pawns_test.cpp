// Pawn structure: the cached entry, the pawn terms and the pawn hash.
#include <cmath>

#include "board/bitops.h"
#include "tests/eval/helpers.h"

namespace {

// Squares by name, a8 = 0 ... h1 = 63.
int sq(const char* name) { return (8 - (name[1] - '0')) * 8 + (name[0] - 'a'); }

Bitboard squares(std::initializer_list<const char*> names) {
    Bitboard b = 0;
    for (const char* n : names)
        b |= squareBB(sq(n));
    return b;
}

PawnEval pawnEval(Position& pos) {
    AttackMaps maps{};
    return evaluatePawns(pos, pos.colorBB[White] | pos.colorBB[Black], maps);
}

ScorePair kingPassed(const char* front, const char* enemyKing, const char* ownKing) {
    return KingPassedDist[distanceClass(sq(front), sq(enemyKing))] -
           KingPassedDist[distanceClass(sq(front), sq(ownKing))];
}

void expectPair(ScorePair expected, ScorePair actual, const std::string& what) {
    EXPECT_EQ(expected.mid, actual.mid) << what;
    EXPECT_EQ(expected.end, actual.end) << what;
}

}  // namespace

TEST(DistanceClass, IntegerPartOfTheEuclideanDistance) {
    const struct {
        const char* a;
        const char* b;
        int expected;
    } cases[] = {
        {"e4", "e4", 0}, {"a1", "b2", 1}, {"a1", "c2", 2}, {"a1", "c3", 2},
        {"c5", "e8", 3}, {"c5", "e1", 4}, {"c3", "e8", 5}, {"b8", "e1", 7},
        {"e1", "e8", 7}, {"a8", "h1", 9}, {"h1", "a8", 9}, {"a1", "h1", 7},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, distanceClass(sq(c.a), sq(c.b))) << c.a << c.b;
    for (int a = 0; a < 64; ++a)
        for (int b = 0; b < 64; ++b) {
            const int df = a % 8 - b % 8, dr = a / 8 - b / 8;
            const int expected = int(std::floor(std::sqrt(double(df * df + dr * dr)) + 1e-9));
            ASSERT_EQ(expected, distanceClass(a, b)) << a << " " << b;
        }
}

TEST(PawnEntry, NoPawns) {
    auto pos = positionFromFen("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    const PawnEval eval = pawnEval(*pos);
    expectPair({0, 0}, eval.score, "score");
    for (const PawnFileSlot& slot : eval.entry->fileSlot) {
        EXPECT_EQ(0, slot.whiteRear);
        EXPECT_EQ(7, slot.blackRear);
    }
    for (Color c : {White, Black}) {
        EXPECT_EQ(0u, eval.entry->passed[c]);
        EXPECT_EQ(0u, eval.entry->doubled[c]);
        EXPECT_EQ(0u, eval.entry->isolated[c]);
        EXPECT_EQ(0u, eval.entry->strongSquares[c]);
    }
}

TEST(PawnEntry, FileSlotsHoldTheRearmostPawns) {
    auto pos = positionFromFen("4k3/2p5/2p1p3/8/4P3/8/4P2P/4K3 w - - 0 1");
    const PawnEntry& e = *pawnEval(*pos).entry;
    EXPECT_EQ(0, e.fileSlot[0].whiteRear);
    EXPECT_EQ(7, e.fileSlot[0].blackRear);
    EXPECT_EQ(1, e.fileSlot[3].blackRear);  // c7 behind c6
    EXPECT_EQ(0, e.fileSlot[3].whiteRear);
    EXPECT_EQ(6, e.fileSlot[5].whiteRear);  // e2 behind e4
    EXPECT_EQ(2, e.fileSlot[5].blackRear);
    EXPECT_EQ(6, e.fileSlot[8].whiteRear);
    EXPECT_EQ(0, e.fileSlot[9].whiteRear);
    EXPECT_EQ(7, e.fileSlot[9].blackRear);
    EXPECT_EQ(squares({"c6"}), e.doubled[Black]);
    EXPECT_EQ(squares({"e4"}), e.doubled[White]);
}

TEST(PawnEntry, DoubledIsolatedPassedOnTheCFile) {
    auto pos = positionFromFen("4k3/8/8/8/2P5/8/2P5/4K3 w - - 0 1");
    const PawnEval eval = pawnEval(*pos);
    const int c4 = sq("c4"), c2 = sq("c2");
    EXPECT_EQ(squares({"c4"}), eval.entry->doubled[White]);
    EXPECT_EQ(squares({"c4", "c2"}), eval.entry->isolated[White]);
    EXPECT_EQ(squares({"c4", "c2"}), eval.entry->passed[White]);
    // c4 is free (nothing ahead); c2 has c4 ahead of it, though c3 is empty.
    const ScorePair expected = PawnPassed[c4] + PawnPassedFree[c4] + kingPassed("c5", "e8", "e1") +
                               PawnPassed[c2] + kingPassed("c3", "e8", "e1") + PawnDoubled[c4] +
                               PawnIsolated[c4] + PawnIsolated[c2] + PawnDoubledIsolated[c4];
    expectPair(expected, eval.score, "c4 and c2");
}

TEST(PawnEntry, PassedPawns) {
    const struct {
        const char* fen;
        const char* pawn;
        Color colour;
        bool passed;
    } cases[] = {
        {"4k3/8/8/3Pp3/8/8/8/4K3 w - - 0 1", "d5", White, true},    // enemy beside it
        {"4k3/8/4p3/3P4/8/8/8/4K3 w - - 0 1", "d5", White, false},  // enemy ahead, adjacent
        {"4k3/8/3p4/3P4/8/8/8/4K3 w - - 0 1", "d5", White, false},  // enemy in front
        {"4k3/3p4/8/3P4/8/8/8/4K3 w - - 0 1", "d5", White, false},  // enemy far ahead
        {"4k3/8/8/3P4/2p5/8/8/4K3 w - - 0 1", "d5", White, true},   // enemy behind, adjacent
        {"4k3/8/8/3P4/3p4/8/8/4K3 w - - 0 1", "d5", White, true},   // enemy behind, same file
        {"4k3/8/8/3Pp3/8/8/8/4K3 w - - 0 1", "e5", Black, true},
        {"4k3/8/8/4p3/3P4/8/8/4K3 w - - 0 1", "e5", Black, false},
        {"4k3/p7/8/8/8/8/1P6/4K3 w - - 0 1", "a7", Black, false},
        {"4k3/p7/8/8/8/8/2P5/4K3 w - - 0 1", "a7", Black, true},
    };
    for (const auto& c : cases) {
        auto pos = positionFromFen(c.fen);
        const PawnEntry& e = *pawnEval(*pos).entry;
        EXPECT_EQ(c.passed, (e.passed[c.colour] & squareBB(sq(c.pawn))) != 0) << c.fen;
    }
}

TEST(PawnEntry, StrongSquaresAreBeyondEveryEnemyPawn) {
    const struct {
        const char* fen;
        Bitboard white;
        Bitboard black;
    } cases[] = {
        {"4k3/8/8/8/4P3/8/8/4K3 w - - 0 1", squares({"d5", "f5"}), 0},
        // c7 can still reach d6 and d5; c4 is already past d5.
        {"4k3/2p5/8/8/4P3/8/8/4K3 w - - 0 1", squares({"f5"}), squares({"b6"})},
        {"4k3/8/8/8/2p1P3/8/8/4K3 w - - 0 1", squares({"d5", "f5"}), squares({"b3", "d3"})},
        {"4k3/8/8/8/P6P/8/8/4K3 w - - 0 1", squares({"b5", "g5"}), 0},
    };
    for (const auto& c : cases) {
        auto pos = positionFromFen(c.fen);
        const PawnEntry& e = *pawnEval(*pos).entry;
        EXPECT_EQ(c.white, e.strongSquares[White]) << c.fen;
        EXPECT_EQ(c.black, e.strongSquares[Black]) << c.fen;
    }
}

TEST(PawnScore, LonePassedPawnOnB7) {
    auto pos = positionFromFen("4k3/1P6/8/8/8/8/8/4K3 w - - 0 1");
    expectPair({147, 23}, pawnEval(*pos).score, "b7");
}

TEST(PawnScore, PassedPawnBlockedByAKnight) {
    auto pos = positionFromFen("1n2k3/1P6/8/8/8/8/8/4K3 w - - 0 1");
    const int b7 = sq("b7");
    const ScorePair expected = PawnPassed[b7] + PawnPassedBlocked[b7] +
                               kingPassed("b8", "e8", "e1") + PawnIsolated[b7] + PawnBlocked[b7];
    expectPair(expected, pawnEval(*pos).score, "b7 blocked");
}

TEST(PawnScore, ConnectedFreePassers) {
    TrialWeights trial;
    trial.set("PawnConnectedFree", sq("f6"), 1, 0);
    trial.set("PawnConnectedFree", sq("g5"), 10, 0);
    trial.set("PawnConnectedFree", sq("b7"), 100, 0);
    trial.apply();
    const struct {
        const char* fen;
        int expected;
    } cases[] = {
        {"4k3/8/5P2/6P1/8/8/8/4K3 w - - 0 1", 11},   // both neighbours, both free
        {"4k1n1/8/5P2/6P1/8/8/8/4K3 w - - 0 1", 1},  // a knight far ahead of g5
        {"4k3/8/5P2/8/6P1/8/8/4K3 w - - 0 1", 0},    // two rows apart: no neighbours
        {"1n2k3/1P6/P7/8/8/8/8/4K3 w - - 0 1", 0},   // b7 blocked, a6's road is free
        {"4k3/8/5P2/6P1/8/8/8/4K3 b - - 0 1", 11},   // side to move plays no part
        {"4k3/8/8/8/6p1/5p2/8/4K3 w - - 0 1", -11},  // Black's mirror image
    };
    for (const auto& c : cases) {
        auto pos = positionFromFen(c.fen);
        EXPECT_EQ(c.expected, pawnEval(*pos).score.mid) << c.fen;
    }
}

TEST(PawnScore, BlockedAndFencedPawns) {
    TrialWeights trial;
    // Distinct values on the square of each pawn as its own side sees it.
    trial.set("PawnFence", sq("e3"), 1, 0);
    trial.set("PawnFence", sq("e5"), 100, 0);
    trial.set("PawnBlocked", sq("e3"), 0, 1);
    trial.set("PawnBlocked", sq("e5"), 0, 100);
    trial.set("PawnFence", sq("e4"), 1000, 0);
    trial.set("PawnBlocked", sq("e4"), 0, 1000);
    trial.apply();
    const struct {
        const char* fen;
        ScorePair expected;
    } cases[] = {
        {"4k3/8/8/8/4p3/4P3/8/4K3 w - - 0 1", {1 - 100, 1 - 100}},  // e3 rams e4
        // e4 rams e5: each pawn scores its own e-pawn entry from its own side (e4 for
        // White, e5 mirrored to e4 for Black), so the two cancel exactly.
        {"4k3/8/8/4p3/4P3/8/8/4K3 w - - 0 1", {0, 0}},
        {"4k3/8/8/8/4N3/4P3/8/4K3 w - - 0 1", {0, 1}},     // own knight in front
        {"4k3/8/8/8/3p4/4P3/8/4K3 w - - 0 1", {0, 0}},     // diagonal, not in front
        {"4k3/8/8/8/4p3/4N3/8/4K3 w - - 0 1", {0, -100}},  // Black e4 blocked
    };
    for (const auto& c : cases) {
        auto pos = positionFromFen(c.fen);
        expectPair(c.expected, pawnEval(*pos).score, c.fen);
    }
}

TEST(PawnScore, PawnsOnTheLoneBishopsColour) {
    TrialWeights trial;
    trial.set("PawnOnBiColor", 0, 1, 10);
    trial.apply();
    const struct {
        const char* fen;
        ScorePair expected;
    } cases[] = {
        {"4k3/8/8/3PP3/8/8/8/4KB2 w - - 0 1", {1, 10}},     // light f1: d5 light, e5 dark
        {"4k3/8/8/3PP3/8/8/8/2B1K3 w - - 0 1", {1, 10}},    // dark c1: e5
        {"4k3/8/8/2PPP3/8/8/8/2B1KB2 w - - 0 1", {0, 0}},   // two bishops: no term
        {"4k3/8/8/2PPP3/8/8/8/2B1K3 w - - 0 1", {2, 20}},   // dark c1: c5 and e5
        {"2b1k3/8/8/8/3pp3/8/8/4K3 w - - 0 1", {-1, -10}},  // light c8: e4 light
    };
    for (const auto& c : cases) {
        auto pos = positionFromFen(c.fen);
        expectPair(c.expected, pawnEval(*pos).score, c.fen);
    }
}

TEST(PawnScore, PawnAttackMapsDoNotWrapAroundTheBoard) {
    auto pos = positionFromFen("4k3/p6p/8/8/8/8/P6P/4K3 w - - 0 1");
    AttackMaps maps{};
    evaluatePawns(*pos, pos->colorBB[White] | pos->colorBB[Black], maps);
    EXPECT_EQ(squares({"b3", "g3"}), maps.pawn[White]);
    EXPECT_EQ(squares({"b6", "g6"}), maps.pawn[Black]);
}

TEST(PawnHash, EntriesAreReusedUntilTheTableIsCleared) {
    auto pos = positionFromFen("4k3/8/8/3Pp3/8/8/8/4K3 w - - 0 1");
    PawnEntry& first = probePawnEntry(*pos);
    EXPECT_EQ(pos->pawnHash, first.entryKey);
    EXPECT_EQ(&pos->pawnTable[pos->pawnHash & (PAWN_TABLE_SIZE - 1)], &first);
    const Bitboard passed = first.passed[White];
    first.passed[White] = ~0ULL;  // a cached entry is trusted, not rebuilt
    EXPECT_EQ(~0ULL, probePawnEntry(*pos).passed[White]);
    pos->clearPawnTable();
    EXPECT_EQ(passed, probePawnEntry(*pos).passed[White]);
}

TEST(PawnHash, ACollidingStructureReplacesTheEntry) {
    auto pos = positionFromFen("4k3/8/8/3Pp3/8/8/8/4K3 w - - 0 1");
    PawnEntry& entry = probePawnEntry(*pos);
    entry.entryKey ^= 1u << 20;  // same slot, another structure's key
    entry.passed[White] = 0;
    PawnEntry& again = probePawnEntry(*pos);
    EXPECT_EQ(&entry, &again);
    EXPECT_EQ(pos->pawnHash, again.entryKey);
    EXPECT_EQ(squares({"d5"}), again.passed[White]);
}
