// The static evaluation: worked positions, single terms under trial weights, the trace.
#include <fstream>

#include "tests/eval/helpers.h"

namespace {

int sq(const char* name) { return (8 - (name[1] - '0')) * 8 + (name[0] - 'a'); }

struct Evaluated {
    int score;
    EvalTrace trace;
};

Evaluated evaluateFen(const std::string& fen) {
    auto pos = positionFromFen(fen);
    AttackMaps maps;
    Evaluated e{};
    e.score = evaluate(maps, *pos, e.trace);
    return e;
}

void expectPair(ScorePair expected, ScorePair actual, const std::string& what) {
    EXPECT_EQ(expected.mid, actual.mid) << what;
    EXPECT_EQ(expected.end, actual.end) << what;
}

// Weights that give every mobility count its own value n, so a step's sum is the count.
void countMobility(TrialWeights& trial, const char* quantity, int length) {
    for (int n = 0; n < length; ++n)
        trial.set(quantity, n, n, 0);
}

}  // namespace

TEST(Evaluate, StartPositionForEitherSide) {
    const char* start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR";
    EXPECT_EQ(31, evaluateFen(std::string(start) + " w KQkq - 0 1").score);
    EXPECT_EQ(31, evaluateFen(std::string(start) + " b KQkq - 0 1").score);
}

TEST(Evaluate, AfterOneEFourStepByStep) {
    const Evaluated e = evaluateFen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
    const ScorePair expected[EvalStepCount] = {
        {15, -19}, {0, 0},   {0, 0},    {0, 0}, {7, 2}, {40, 38},
        {0, 0},    {30, 76}, {-26, 21}, {0, 0}, {0, 0}, {-31, -17},
    };
    for (int step = 0; step < EvalStepCount; ++step)
        expectPair(expected[step], e.trace.step[step], EvalStepNames[step]);
    expectPair({35, 101}, e.trace.total, "total");
    EXPECT_EQ(64, e.trace.phase);
    EXPECT_EQ(-35, e.score);
}

TEST(Evaluate, PawnEndingsUseOnlyTheEndgameTempo) {
    const char* cases[] = {
        "4k3/8/8/8/8/8/8/4K3 w - - 0 1",
        "4k3/8/8/8/8/8/8/4K3 b - - 0 1",
        "4k3/pppppppp/8/8/8/8/PPPPPPPP/4K3 w - - 0 1",
        "4k3/pppppppp/8/8/8/8/PPPPPPPP/4K3 b - - 0 1",
    };
    for (const char* fen : cases) {
        const Evaluated e = evaluateFen(fen);
        EXPECT_EQ(0, e.trace.phase) << fen;
        EXPECT_EQ(17, e.score) << fen;
    }
}

TEST(Evaluate, PhaseBeyondTheStartMaterial) {
    // Seven White queens on a8-g8, Black king h8, White king a1, White to move. Set up piece by
    // piece: as a game position it is impossible (Black stands in check with White to move).
    auto pos = std::make_unique<Position>();
    pos->clear();
    for (int s = 0; s < 7; ++s)
        pos->addPiece(s, WhiteQueen);
    pos->addPiece(sq("h8"), BlackKing);
    pos->addPiece(sq("a1"), WhiteKing);
    pos->king[White] = Square(sq("a1"));
    pos->king[Black] = Square(sq("h8"));
    AttackMaps maps;
    EvalTrace trace;
    const int score = evaluate(maps, *pos, trace);
    EXPECT_EQ(70, trace.phase);
    ASSERT_NE(0, trace.total.end);  // otherwise the endgame weight could not be seen
    EXPECT_EQ((trace.total.mid * 70 - trace.total.end * 6) / 64, score);

    // The same material with Black to move, a legal position: the value for Black.
    auto legal = positionFromFen("QQQQQQQk/8/8/8/8/8/8/K7 b - - 0 1");
    EvalTrace blackTrace;
    const int blackScore = evaluate(maps, *legal, blackTrace);
    EXPECT_EQ(70, blackTrace.phase);
    EXPECT_EQ(-((blackTrace.total.mid * 70 - blackTrace.total.end * 6) / 64), blackScore);
}

TEST(Evaluate, TraceAgreesWithThePlainEvaluation) {
    REQUIRE_SHARED_FILE(path, "openings/openings-8ply.epd");
    std::ifstream in(path);
    std::string fen;
    int checked = 0;
    auto pos = std::make_unique<Position>();
    AttackMaps maps;
    while (std::getline(in, fen)) {
        if (fen.empty() || !pos->setFen(fen)) continue;
        EvalTrace trace;
        const int traced = evaluate(maps, *pos, trace);
        EXPECT_EQ(evaluate(maps, *pos), traced) << fen;
        ScorePair sum = {0, 0};
        for (const ScorePair& step : trace.step)
            sum += step;
        expectPair(trace.total, sum, fen);
        int blended = (sum.mid * trace.phase + sum.end * (64 - trace.phase)) / 64;
        EXPECT_EQ(pos->side == White ? blended : -blended, traced) << fen;
        ++checked;
    }
    EXPECT_EQ(1000, checked);
}

TEST(Evaluate, KnightOutpostNeedsAKnightBehindForWhiteAndARookForBlack) {
    const int d5 = sq("d5");
    const ScorePair strong = KnightStrong[d5], backed = KnightStrong[d5] + KnightForpost[d5];
    const ScorePair minusStrong = ScorePair{0, 0} - strong, minusBacked = ScorePair{0, 0} - backed;
    const struct {
        const char* fen;
        ScorePair expected;
    } cases[] = {
        {"4k3/8/8/3N4/4P3/3N4/8/4K3 w - - 0 1", backed},       // knight behind
        {"4k3/8/8/3N4/4P3/3R4/8/4K3 w - - 0 1", strong},       // rook behind
        {"4k3/8/8/3N4/4P3/8/3P4/3NK3 w - - 0 1", strong},      // own pawn on the file
        {"4k3/2p5/8/3N4/4P3/3N4/8/4K3 w - - 0 1", {0, 0}},     // c7 can still attack d5
        {"4k3/8/3r4/4p3/3n4/8/8/4K3 w - - 0 1", minusBacked},  // Black: rook behind
        {"4k3/8/3n4/4p3/3n4/8/8/4K3 w - - 0 1", minusStrong},  // Black: knight behind
    };
    for (const auto& c : cases)
        expectPair(c.expected, evaluateFen(c.fen).trace.step[StepOutposts], c.fen);
}

TEST(Evaluate, RookOnAFileWithoutOwnPawns) {
    TrialWeights trial;
    trial.set("RookOpen", 0, 5, 7);
    trial.apply();
    const struct {
        const char* fen;
        ScorePair expected;
    } cases[] = {
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", {5, 7}},
        {"4k3/8/p7/8/8/8/8/R3K3 w - - 0 1", {5, 7}},    // only an enemy pawn on the file
        {"4k3/P7/8/8/8/8/8/R3K3 w - - 0 1", {0, 0}},    // own pawn ahead
        {"4k3/P7/8/8/8/8/8/4K2R w - - 0 1", {5, 7}},    // the h-file is open
        {"r3k3/8/8/8/8/8/P7/4K3 w - - 0 1", {-5, -7}},  // Black rook, White pawn on a2
        {"r3k3/p7/8/8/8/8/8/4K3 w - - 0 1", {0, 0}},
    };
    for (const auto& c : cases)
        expectPair(c.expected, evaluateFen(c.fen).trace.step[StepRooks], c.fen);
}

TEST(Evaluate, AttacksOnTheCentre) {
    TrialWeights trial;
    trial.set("AttackCenter", 0, 1, 0);
    trial.apply();
    const struct {
        const char* fen;
        EvalStep step;
        int expected;
    } cases[] = {
        {"3Q4/7k/8/8/8/8/8/4K3 w - - 0 1", StepQueens, 3},      // d6, d5, d4, all empty
        {"4k3/8/8/8/8/8/8/3qK3 w - - 0 1", StepQueens, -3},     // d3, d4, d5 for Black
        {"4k3/8/8/8/8/5N2/8/4K3 w - - 0 1", StepKnights, 0},    // e5, d4 empty: nothing
        {"4k3/8/8/8/3r4/5N2/8/4K3 w - - 0 1", StepKnights, 1},  // hits a rook on d4
        {"4k3/8/8/4r3/3P4/8/8/4K3 w - - 0 1", StepPawnThreats, 1},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", StepQueens, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, evaluateFen(c.fen).trace.step[c.step].mid) << c.fen;
}

TEST(Evaluate, KingZoneAttackersCountPiecesNotSquares) {
    TrialWeights trial;
    trial.set("AttackKingZone", 1, 1, 0);
    trial.set("AttackKingZone", 2, 10, 0);
    trial.set("AttackKingZone", 3, 100, 0);
    trial.apply();
    const struct {
        const char* fen;
        int expected;
    } cases[] = {
        {"4k3/8/4N3/8/8/8/8/K7 w - - 0 1", 1},  // e6 hits d8 and f8: once
        {"4k3/8/4N1N1/8/8/8/8/K7 w - - 0 1", 10},
        {"4k3/8/4N1N1/1B6/8/8/8/K7 b - - 0 1", 100},
        {"4k3/8/4N1N1/1B6/8/8/8/K2R4 b - - 0 1", 100},    // four
        {"4k3/8/4N1N1/1B6/8/8/8/K2R1Q2 b - - 0 1", 100},  // five
        {"4k3/8/8/8/8/8/4n3/K7 w - - 0 1", 0},            // e2 misses a1's zone
        {"4k3/8/8/8/8/2n5/8/K7 w - - 0 1", -1},           // c3 hits b1 and b2
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, evaluateFen(c.fen).trace.step[StepKingAttack].mid) << c.fen;
}

TEST(Evaluate, MobilityLeavesOutSquaresOfCheaperAttackers) {
    TrialWeights trial;
    countMobility(trial, "KnightMobility", 9);
    countMobility(trial, "RookMobility", 15);
    countMobility(trial, "QueenMobility", 28);
    trial.apply();
    // Rook a1: 13 empty squares, of which the c3 knight attacks a2, a4, b1 and d1.
    EXPECT_EQ(13 - 4, evaluateFen("7k/8/8/8/8/2n5/8/R6K w - - 0 1").trace.step[StepRooks].mid);
    // Queen a1: 15 empty squares, of which the h2 rook attacks a2, b2 and h1.
    EXPECT_EQ(12, evaluateFen("7k/8/8/8/8/2K5/7r/Q7 w - - 0 1").trace.step[StepQueens].mid);
    // Knight b1: a3, c3, d2; the b4 pawn attacks a3 and c3.
    EXPECT_EQ(1, evaluateFen("7k/8/8/8/1p6/8/8/1N5K w - - 0 1").trace.step[StepKnights].mid);
}

TEST(Evaluate, HeavyPiecesOnTheSeventh) {
    TrialWeights trial;
    trial.set("Rook7th", 0, 1, 0);
    trial.set("Queen7th", 0, 10, 0);
    trial.apply();
    const struct {
        const char* fen;
        EvalStep step;
        int expected;
    } cases[] = {
        {"4k3/R7/8/8/8/8/8/4K3 w - - 0 1", StepRooks, 1},   // king on its back rank
        {"8/R3k3/8/8/8/8/8/4K3 b - - 0 1", StepRooks, 0},   // king stepped off it
        {"8/R3k2p/8/8/8/8/8/4K3 b - - 0 1", StepRooks, 1},  // a pawn to attack
        {"4k3/8/R7/8/8/8/8/4K3 w - - 0 1", StepRooks, 0},
        {"4k3/8/8/8/8/8/r7/4K3 w - - 0 1", StepRooks, -1},
        {"4k3/Q7/8/8/8/8/8/4K3 w - - 0 1", StepQueens, 10},
        {"4k3/8/8/8/8/8/q7/3K4 w - - 0 1", StepQueens, -10},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, evaluateFen(c.fen).trace.step[c.step].mid) << c.fen;
}

TEST(Evaluate, ConnectedRooksScoreOncePerRook) {
    TrialWeights trial;
    trial.set("ConnectedRooks", 0, 1, 0);
    trial.apply();
    EXPECT_EQ(2, evaluateFen("4k3/8/8/8/8/8/8/R4R1K w - - 0 1").trace.step[StepRooks].mid);
    EXPECT_EQ(0, evaluateFen("4k3/8/8/8/8/8/8/R2B1R1K w - - 0 1").trace.step[StepRooks].mid);
    EXPECT_EQ(0, evaluateFen("4k3/8/8/8/8/8/8/R3K2R w - - 0 1").trace.step[StepRooks].mid);
    EXPECT_EQ(-2, evaluateFen("r3k3/r7/8/8/8/8/8/4K3 w - - 0 1").trace.step[StepRooks].mid);
}

TEST(Evaluate, KingShelterGrades) {
    TrialWeights trial;
    for (int g = 0; g < 10; ++g) {
        trial.set("KingPawnShield", g, g, 0);
        trial.set("KingPawnStorm", g, 0, g);
    }
    trial.apply();
    const struct {
        const char* fen;
        ScorePair expected;
    } cases[] = {
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", {0, 0}},            // 9 and 9: equal
        {"4k3/8/8/8/8/8/5PPP/6K1 w - - 0 1", {0 - 9, 0}},     // g1 fully sheltered
        {"4k3/8/8/8/8/5P2/6PP/6K1 w - - 0 1", {1 - 9, 0}},    // f3 grades 1
        {"4k3/8/8/8/8/8/PP6/K7 w - - 0 1", {3 - 9, 0}},       // off the board: 3
        {"6k1/8/8/8/8/5p2/8/6K1 w - - 0 1", {9 - 9, 3 - 0}},  // f3 storms g1
        {"6k1/5ppp/8/8/8/8/8/6K1 w - - 0 1", {9 - 0, 0}},     // Black sheltered
    };
    for (const auto& c : cases)
        expectPair(c.expected, evaluateFen(c.fen).trace.step[StepKingShelter], c.fen);
}

TEST(Evaluate, PieceCombinations) {
    const ScorePair none = {0, 0};
    const struct {
        const char* fen;
        ScorePair expected;
    } cases[] = {
        {"4k3/8/8/8/8/8/8/1N2K1N1 w - - 0 1", KnightsPair},
        {"4k3/8/8/8/8/8/8/2B1KB2 w - - 0 1", BishopsPair},  // colours play no part
        {"4k3/8/8/8/8/8/8/B3K1B1 w - - 0 1", BishopsPair},  // both on dark squares
        {"4k3/8/8/8/8/8/8/R3K2R w - - 0 1", RooksPair},
        {"4k3/8/8/8/8/8/8/1N1QK3 w - - 0 1", KnightAndQueen},
        {"4k3/8/8/8/8/8/8/2B1K2R w - - 0 1", BishopAndRook},
        {"1n2k1n1/8/8/8/8/8/8/1N2K1N1 w - - 0 1", none},
        {"2b1kb2/8/8/8/8/8/8/4K3 w - - 0 1", none - BishopsPair},
        {"4k3/8/8/8/8/8/8/1N2K3 w - - 0 1", none},
    };
    for (const auto& c : cases)
        expectPair(c.expected, evaluateFen(c.fen).trace.step[StepCombinations], c.fen);
}
