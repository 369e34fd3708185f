// Elo levels through the engine process: nothing changes with UCI_LimitStrength off, and a
// fixed seed (drelva-util uci --seed) makes a level replay its moves.
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/engine/engine_process.h"
#include "tests/support.h"

namespace {

using Lines = std::vector<std::string>;

// Both tests send these in this order to a running engine with no ucinewgame between them, so a
// later search may depend on the earlier ones.
const char* const Positions[] = {
    "position startpos",
    "position startpos moves e2e4 c7c5 g1f3",
    "position fen r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R1BQKB1R w KQ - 0 8",
    "position fen 8/5pk1/6p1/7p/R6P/6P1/r4PK1/8 w - - 0 40",
};

// The lines of one search up to bestmove, without the fields that depend on the clock.
Lines searchLines(EngineProcess& engine, const std::string& go) {
    engine.send(go);
    Lines lines = engine.readUntil("bestmove", 30000);
    // The leading space is part of the match, so "depth 9 time 12 nps 34000 pv e2e4" becomes
    // "depth 9 pv e2e4" with single spaces kept.
    static const std::regex clock(" (time|nps) [0-9]+");
    for (std::string& line : lines)
        line = std::regex_replace(line, clock, "");
    return lines;
}

TEST(StrengthSession, OptionOffChangesNothing) {
    EngineProcess plain{enginePath()};
    EngineProcess toggled{enginePath()};
    // The banner is read here so that it cannot turn up among the lines of the first search.
    for (EngineProcess* e : {&plain, &toggled}) {
        std::string banner;
        ASSERT_TRUE(e->readLine(banner));
        e->send("setoption name Hash value 16");
    }
    // UCI_LimitStrength goes off last while UCI_Elo stays at 1000, so a leftover level that still
    // had an effect would show up. Skill Level 20 is the default.
    toggled.send("setoption name UCI_Elo value 1000");
    toggled.send("setoption name UCI_LimitStrength value true");
    toggled.send("setoption name Skill Level value 20");
    toggled.send("setoption name UCI_LimitStrength value false");
    for (const char* position : Positions) {
        plain.send(position);
        toggled.send(position);
        // A depth limit keeps the clock from deciding where the search stops, so whole outputs can
        // be compared.
        const Lines expected = searchLines(plain, "go depth 9");
        // Without this, two engines that both wrote nothing would compare equal.
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(searchLines(toggled, "go depth 9"), expected) << position;
    }
}

TEST(StrengthSession, FixedSeedReplaysALevel) {
    // The tool's session.

    std::vector<Lines> answers;
    // Each run starts a new process, so both begin from the same seed.
    for (int run = 0; run < 2; ++run) {
        EngineProcess engine{DRELVA_UTIL_PATH, "", {"uci", "--seed", "20261225"}};
        std::string banner;
        ASSERT_TRUE(engine.readLine(banner));
        engine.send("setoption name Hash value 16");
        engine.send("setoption name UCI_LimitStrength value true");
        engine.send("setoption name UCI_Elo value 900");
        Lines moves;
        // Three rounds of four positions give 12 moves a run. Rounds may differ from each other;
        // only the two runs must match.
        for (int round = 0; round < 3; ++round)
            for (const char* position : Positions) {
                engine.send(position);
                Lines lines = searchLines(engine, "go wtime 60000 btime 60000");
                ASSERT_FALSE(lines.empty());
                moves.push_back(lines.back());
            }
        answers.push_back(moves);
    }
    // A failed ASSERT leaves the test early, so both entries exist here.
    EXPECT_EQ(answers[0], answers[1]);
}

}  // namespace
