// Searches driven through the engine process: every kind of go, stopping, pondering, finished
// games, forced moves, thread changes and new games.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "control/wdl.h"
#include "tests/engine/engine_process.h"
#include "tests/support.h"

namespace {

using Lines = std::vector<std::string>;

bool startsWith(const std::string& line, const std::string& prefix) {
    return line.compare(0, prefix.size(), prefix) == 0;
}

struct Session : ::testing::Test {
    EngineProcess engine{enginePath()};

    void SetUp() override {
        std::string banner;
        ASSERT_TRUE(engine.readLine(banner));
        ASSERT_EQ(banner, "Drelva 2.3.1 by Halvmark");
    }

    // The lines of one search, up to and including bestmove; fails the test on a timeout.
    Lines search(const std::string& go, int timeoutMs = 20000) {
        engine.send(go);
        Lines lines = engine.readUntil("bestmove", timeoutMs);
        EXPECT_FALSE(lines.empty()) << go;
        if (!lines.empty()) {
            EXPECT_TRUE(startsWith(lines.back(), "bestmove ")) << go;
        }
        return lines;
    }

    static int depthOf(const std::string& info) {
        return std::atoi(info.c_str() + std::string("info depth ").size());
    }

    // The engine must stay silent (no bestmove) for a while.
    void expectStillSearching(int ms) {
        for (const std::string& line : engine.drain(ms))
            EXPECT_FALSE(startsWith(line, "bestmove")) << line;
    }
};

TEST_F(Session, DepthGivesOneInfoLinePerIterationThenBestmove) {
    engine.send("position startpos");
    Lines lines = search("go depth 5");
    ASSERT_EQ(lines.size(), 6u);
    for (int d = 1; d <= 5; ++d) {
        EXPECT_TRUE(startsWith(lines[size_t(d - 1)], "info depth " + std::to_string(d) + " "))
            << lines[size_t(d - 1)];
        EXPECT_NE(lines[size_t(d - 1)].find(" pv "), std::string::npos);
    }
    // The answer is a legal first move: White's pieces start on ranks 1 and 2.
    const std::string& best = lines.back();
    ASSERT_GE(best.size(), 13u);
    EXPECT_TRUE(best[10] == '1' || best[10] == '2') << best;
}

TEST_F(Session, NodeMoveTimeAndClockSearchesEnd) {
    engine.send("position startpos moves e2e4 e7e5");
    for (const char* go : {"go nodes 20000", "go movetime 200", "go wtime 2000 btime 2000",
                           "go wtime 2000 btime 2000 winc 100 binc 100 movestogo 1",
                           "go btime 3000 wtime 1500 movestogo 20", "go movetime 100 depth 99"}) {
        Lines lines = search(go);
        ASSERT_FALSE(lines.empty()) << go;
        for (size_t i = 0; i + 1 < lines.size(); ++i)
            EXPECT_TRUE(startsWith(lines[i], "info depth ")) << go << ": " << lines[i];
    }
}

TEST_F(Session, BlackToMoveUsesBlackClock) {
    // Black has three seconds, White almost none: a search with Black to move must not stop
    // on White's clock before its first iteration.
    engine.send("position startpos moves e2e4");
    Lines lines = search("go wtime 1 btime 3000");
    ASSERT_GE(lines.size(), 2u);
    EXPECT_TRUE(startsWith(lines[0], "info depth 1 "));
}

TEST_F(Session, InfiniteRunsUntilStop) {
    engine.send("position startpos");
    engine.send("go infinite");
    Lines lines = engine.readUntil("info depth 3");
    ASSERT_FALSE(lines.empty());
    expectStillSearching(300);
    engine.send("stop");
    lines = engine.readUntil("bestmove");
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(startsWith(lines.back(), "bestmove "));
    // The engine takes the next search at once.
    EXPECT_EQ(search("go depth 2").size(), 3u);
}

TEST_F(Session, StopOrPonderhitRightAfterGoIsNotLost) {
    // Sent in one piece, so that the command arrives before the search thread is under way.
    engine.send("position startpos");
    engine.sendRaw("go infinite\nstop\n");
    Lines lines = engine.readUntil("bestmove");
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(startsWith(lines.back(), "bestmove "));
    engine.sendRaw("go ponder wtime 500 btime 500\nponderhit\n");
    lines = engine.readUntil("bestmove");
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(startsWith(lines.back(), "bestmove "));
}

TEST_F(Session, IsreadyDuringASearchAnswersAtOnceAndTheSearchGoesOn) {
    // A GUI pings during analysis and while the engine thinks on its clock.
    engine.send("setoption name Threads value 3");
    engine.send("position startpos");
    for (const char* go : {"go infinite", "go wtime 3600000 btime 3600000"}) {
        SCOPED_TRACE(go);
        engine.send(go);
        ASSERT_FALSE(engine.readUntil("info depth 2").empty());
        engine.send("isready");
        Lines lines = engine.readUntil("readyok", 2000);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "readyok");
        for (const std::string& line : lines)
            EXPECT_FALSE(startsWith(line, "bestmove")) << line;
        // Still searching: more iterations come before the answer.
        std::string line;
        ASSERT_TRUE(engine.readLine(line));
        EXPECT_TRUE(startsWith(line, "info depth ")) << line;
        engine.send("stop");
        lines = engine.readUntil("bestmove");
        ASSERT_FALSE(lines.empty());
        EXPECT_TRUE(startsWith(lines.back(), "bestmove "));
    }
}

TEST_F(Session, StoppedSearchAnswersBeforeTheNextCommandsPrint) {
    // A GUI stops an analysis and, in the same breath, pings and starts the next search. The
    // old search's bestmove must come first: after readyok a GUI takes the next bestmove for
    // the position it has just sent.
    for (const char* threads : {"1", "8"}) {
        SCOPED_TRACE(std::string("Threads ") + threads);
        engine.send(std::string("setoption name Threads value ") + threads);
        for (int run = 0; run < 20; ++run) {
            SCOPED_TRACE("run " + std::to_string(run));
            engine.send("position startpos");
            engine.send("go infinite");
            engine.drain(60 + 10 * (run % 8));
            engine.sendRaw("stop\nisready\nposition startpos moves e2e4\ngo depth 1\n");
            Lines lines = engine.readUntil("readyok");
            ASSERT_FALSE(lines.empty());
            ASSERT_EQ(lines.back(), "readyok");
            ASSERT_GE(lines.size(), 2u);
            EXPECT_TRUE(startsWith(lines[lines.size() - 2], "bestmove "))
                << lines[lines.size() - 2];
            lines = engine.readUntil("bestmove");
            ASSERT_EQ(lines.size(), 2u);
            EXPECT_TRUE(startsWith(lines[0], "info depth 1 ")) << lines[0];
            // Black's answer to 1.e4 starts on rank 7 or 8.
            ASSERT_GE(lines[1].size(), 13u);
            EXPECT_TRUE(lines[1][10] == '7' || lines[1][10] == '8') << lines[1];
        }
    }
    // With quit in the same write, the stopped search still answers before the process ends.
    engine.send("go infinite");
    engine.drain(100);
    engine.sendRaw("stop\nisready\nquit\n");
    Lines lines = engine.readUntil("readyok");
    ASSERT_GE(lines.size(), 2u);
    EXPECT_TRUE(startsWith(lines[lines.size() - 2], "bestmove ")) << lines[lines.size() - 2];
    EXPECT_EQ(engine.waitExit(), 0);
}

TEST_F(Session, PonderhitSwitchesToTheRealLimits) {
    engine.send("position startpos moves e2e4");
    engine.send("go ponder wtime 1000 btime 1000");
    expectStillSearching(400);
    engine.send("ponderhit");
    Lines lines = engine.readUntil("bestmove", 10000);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(startsWith(lines.back(), "bestmove "));
}

TEST_F(Session, PonderhitReleasesAFinishedPonderSearch) {
    // A forced move is known at once; the ponder search scores it with one ply, tells the
    // GUI, then waits for it.
    engine.send("position fen 7k/8/8/8/8/8/6q1/7K w - - 0 1");
    engine.send("go ponder wtime 1000 btime 1000");
    std::string info;
    ASSERT_TRUE(engine.readLine(info));
    EXPECT_TRUE(startsWith(info, "info depth 1 ")) << info;
    EXPECT_NE(info.find(" pv h1g2"), std::string::npos) << info;
    expectStillSearching(300);
    engine.send("ponderhit");
    Lines lines = engine.readUntil("bestmove");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(startsWith(lines[0], "bestmove h1g2")) << lines[0];
}

TEST_F(Session, PonderStoppedByStop) {
    engine.send("position startpos moves d2d4");
    engine.send("go ponder wtime 60000 btime 60000");
    expectStillSearching(300);
    engine.send("stop");
    Lines lines = engine.readUntil("bestmove");
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(startsWith(lines.back(), "bestmove "));
}

TEST_F(Session, PonderAnywhereOnTheGoLineWaitsForTheGui) {
    // Adapters send "ponder" after the clocks; it means the same as in first place.
    for (const char* go : {"go wtime 1000 btime 1000 ponder", "go ponder wtime 1000 btime 1000",
                           "go wtime 1000 ponder btime 1000 winc 10 binc 10"}) {
        engine.send("position startpos moves e2e4");
        engine.send(go);
        expectStillSearching(600);  // several times the whole clock budget (90 ms)
        engine.send("ponderhit");
        Lines lines = engine.readUntil("bestmove", 10000);
        ASSERT_FALSE(lines.empty()) << go;
        EXPECT_TRUE(startsWith(lines.back(), "bestmove ")) << go;
    }
}

TEST_F(Session, FinishedGamesAnswerWithTheirResult) {
    const struct {
        const char* position;
        Lines lines;
    } cases[] = {
        {"position startpos moves f2f3 e7e5 g2g4 d8h4", {"0-1 {Black mates}", "", "bestmove"}},
        {"position fen 7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", {"1-0 {White mates}", "", "bestmove"}},
        {"position fen 7k/8/8/8/8/8/5q2/7K w - - 0 1", {"1/2-1/2 {Stalemate}", "", "bestmove"}},
        {"position fen 8/8/8/8/8/8/8/K6k w - - 0 1",
         {"1/2-1/2 {Insufficient material}", "", "bestmove"}},
        {"position fen 8/8/8/3n4/8/8/8/K6k w - - 0 1",
         {"1/2-1/2 {Insufficient material}", "", "bestmove"}},
        {"position fen 4k3/8/8/8/8/8/4P3/4K3 w - - 100 80",
         {"1/2-1/2 {Fifty moves rule}", "", "bestmove"}},
        {"position startpos moves g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1 f6g8",
         {"1/2-1/2 {Threefold repetition}", "", "bestmove"}},
    };
    for (const auto& c : cases) {
        engine.send(c.position);
        Lines lines = search("go depth 4");
        ASSERT_EQ(lines.size(), c.lines.size()) << c.position;
        for (size_t i = 0; i < lines.size(); ++i)
            EXPECT_TRUE(startsWith(lines[i], c.lines[i])) << c.position << ": " << lines[i];
    }
    // Two knights against a king are searched normally.
    engine.send("position fen 8/8/8/3n4/4n3/8/8/K6k w - - 0 1");
    Lines lines = search("go depth 3");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(startsWith(lines[0], "info depth 1 "));
}

TEST_F(Session, SingleLegalMoveIsAnsweredWithoutSearch) {
    engine.send("position fen 7k/8/8/8/8/8/6q1/7K w - - 0 1");
    Lines lines = search("go depth 10");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(startsWith(lines[0], "bestmove h1g2")) << lines[0];
    // An infinite search knows its move at once but waits for stop to give it; meanwhile one
    // line shows the analysing GUI the move's score from a one-ply search.
    engine.send("go infinite depth 3");
    std::string info;
    ASSERT_TRUE(engine.readLine(info));
    EXPECT_TRUE(startsWith(info, "info depth 1 seldepth ")) << info;
    EXPECT_NE(info.find(" score cp "), std::string::npos) << info;
    EXPECT_NE(info.find(" pv h1g2"), std::string::npos) << info;
    expectStillSearching(300);
    engine.send("stop");
    lines = engine.readUntil("bestmove");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(startsWith(lines[0], "bestmove h1g2")) << lines[0];
}

// The first move of each line, keyed by depth and line number ("multipv K").
struct MultiPvLine {
    int depth;
    int line;
    std::string firstMove;
    int score;  // centipawns; mates far beyond, the quicker the higher
};

// A score field as one comparable number: mate in N above every centipawn score.
int comparableScore(const std::string& info) {
    const size_t cp = info.find(" score cp ");
    if (cp != std::string::npos) return std::atoi(info.c_str() + cp + 10);
    const size_t mate = info.find(" score mate ");
    if (mate == std::string::npos) return 0;
    const int n = std::atoi(info.c_str() + mate + 12);
    return n > 0 ? 1000000 - n : -1000000 - n;
}

std::vector<MultiPvLine> multiPvLines(const Lines& lines) {
    std::vector<MultiPvLine> result;
    for (const std::string& info : lines) {
        const size_t at = info.find(" multipv ");
        const size_t pv = info.find(" pv ");
        if (!startsWith(info, "info depth ") || at == std::string::npos || pv == std::string::npos)
            continue;
        const std::string first = info.substr(pv + 4, info.find(' ', pv + 4) - pv - 4);
        result.push_back({std::atoi(info.c_str() + 11), std::atoi(info.c_str() + at + 9), first,
                          comparableScore(info)});
    }
    return result;
}

TEST_F(Session, MultiPvReportsTheBestLinesWithDistinctMoves) {
    engine.send("setoption name MultiPV value 3");
    engine.send("position startpos moves e2e4 e7e5");
    Lines lines = search("go depth 6");
    const std::vector<MultiPvLine> found = multiPvLines(lines);
    ASSERT_EQ(found.size(), 18u) << "three lines for each of six depths";
    for (size_t i = 0; i < found.size(); i += 3) {
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(found[i + size_t(k)].depth, int(i / 3) + 1);
            EXPECT_EQ(found[i + size_t(k)].line, k + 1);
        }
        EXPECT_NE(found[i].firstMove, found[i + 1].firstMove);
        EXPECT_NE(found[i].firstMove, found[i + 2].firstMove);
        EXPECT_NE(found[i + 1].firstMove, found[i + 2].firstMove);
    }
    // The answer is the first line of the last depth.
    EXPECT_TRUE(startsWith(lines.back(), "bestmove " + found[15].firstMove)) << lines.back();

    // No more lines than legal moves: the king in check on h8 has g8 and g7 only.
    engine.send("position fen 7k/8/8/8/8/8/8/K6R b - - 0 1");
    std::vector<MultiPvLine> two = multiPvLines(search("go depth 3"));
    ASSERT_EQ(two.size(), 6u);
    EXPECT_EQ(two[0].line, 1);
    EXPECT_EQ(two[1].line, 2);

    // Back at one line the output has no multipv field.
    engine.send("setoption name MultiPV value 1");
    engine.send("position startpos");
    for (const std::string& line : search("go depth 4"))
        EXPECT_EQ(line.find("multipv"), std::string::npos) << line;
}

TEST_F(Session, MultiPvLinesComeBestFirstAndTheBestGivesTheAnswer) {
    // Each line has its own window, so a later line can score above an earlier one; the
    // depth is reported sorted, and the answer is the best line's move.
    engine.send("setoption name MultiPV value 4");
    for (const char* position :
         {"startpos moves e2e4 e7e5 g1f3", "startpos moves d2d4 g8f6 c2c4 e7e6",
          "fen r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
          "fen 6k1/5p1p/6p1/8/8/8/5PPP/2Q1R1K1 w - - 0 1"}) {
        SCOPED_TRACE(position);
        engine.send(std::string("position ") + position);
        Lines lines = search("go depth 10");
        const std::vector<MultiPvLine> found = multiPvLines(lines);
        ASSERT_EQ(found.size(), 40u);
        for (size_t i = 0; i < found.size(); ++i) {
            EXPECT_EQ(found[i].line, int(i % 4) + 1);
            if (i % 4 != 0) {
                EXPECT_LE(found[i].score, found[i - 1].score) << "depth " << found[i].depth;
            }
        }
        EXPECT_TRUE(startsWith(lines.back(), "bestmove " + found[36].firstMove + " "))
            << lines.back();
    }
}

TEST_F(Session, GoMateEndsOnTheMateOrAnotherLimit) {
    // White mates in three: Qh6 and Re8. What a search has seen by depth 4 or 3000 nodes
    // depends on the evaluation; these cases were set with the classical one. The network
    // finds the mate too (NetworkEvaluationPlaysEveryKindOfSearch).
    engine.send("setoption name Use NNUE value false");
    const std::string matePosition = "position fen 6k1/5p1p/6p1/8/8/8/5PPP/2Q1R1K1 w - - 0 1";
    const struct {
        const char* go;
        int mateAtMost;  // the last info line's "mate N" lies in 1 ... this; 0: no mate score
        int lastDepth;   // 0: any
    } cases[] = {
        {"go mate 3", 3, 0},
        {"go mate 5", 5, 0},  // the mate in four seen first is enough
        {"go mate 3 movetime 20000", 3, 0},
        {"go mate 3 depth 4", 0, 4},  // the depth comes first
        {"go mate 1 depth 6", 0, 6},  // no mate in one: the depth ends it
        {"go mate 2 nodes 3000", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.go);
        // Each search starts afresh: the table would hand on the mate found before.
        engine.send("ucinewgame");
        engine.send(matePosition);
        Lines lines = search(c.go);
        ASSERT_GE(lines.size(), 2u);
        const std::string& last = lines[lines.size() - 2];
        const size_t mate = last.find(" score mate ");
        if (c.mateAtMost) {
            ASSERT_NE(mate, std::string::npos) << last;
            const int n = std::atoi(last.c_str() + mate + 12);
            EXPECT_TRUE(n >= 1 && n <= c.mateAtMost) << last;
        } else {
            EXPECT_EQ(mate, std::string::npos) << last;
        }
        if (c.lastDepth) {
            EXPECT_EQ(depthOf(last), c.lastDepth) << last;
        }
        EXPECT_TRUE(startsWith(lines.back(), "bestmove c1h6")) << lines.back();
    }
    // No mate in one: the search goes on until stopped, and says what it found.
    engine.send("go mate 1");
    Lines lines = engine.drain(300);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(startsWith(lines.back(), "info depth ")) << lines.back();
    EXPECT_NE(lines.back().find(" score mate 3 "), std::string::npos) << lines.back();
    engine.send("stop");
    lines = engine.readUntil("bestmove");
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(startsWith(lines.back(), "bestmove c1h6")) << lines.back();
    // A ponder search keeps the mate for its ponderhit; so does an infinite one for its stop.
    for (const char* go : {"go ponder mate 3", "go mate 3 infinite"}) {
        SCOPED_TRACE(go);
        engine.send(go);
        expectStillSearching(300);
        engine.send(std::string(go).find("ponder") != std::string::npos ? "ponderhit" : "stop");
        lines = engine.readUntil("bestmove");
        ASSERT_FALSE(lines.empty());
        EXPECT_TRUE(startsWith(lines.back(), "bestmove c1h6")) << lines.back();
    }
}

TEST_F(Session, ShowWdlAddsTheEstimateToEveryScore) {
    auto wdlOf = [](const std::string& info) {
        const size_t at = info.find(" wdl ");
        int w = -1, d = -1, l = -1;
        if (at != std::string::npos) std::sscanf(info.c_str() + at, " wdl %d %d %d", &w, &d, &l);
        return std::vector<int>{w, d, l};
    };
    engine.send("setoption name UCI_ShowWDL value true");
    for (const char* multiPv : {"1", "3"}) {
        engine.send(std::string("setoption name MultiPV value ") + multiPv);
        engine.send("position startpos moves e2e4");
        Lines lines = search("go depth 6");
        ASSERT_GE(lines.size(), 7u);
        for (size_t i = 0; i + 1 < lines.size(); ++i) {
            const std::vector<int> wdl = wdlOf(lines[i]);
            EXPECT_EQ(wdl[0] + wdl[1] + wdl[2], 1000) << lines[i];
            EXPECT_GE(std::min({wdl[0], wdl[1], wdl[2]}), 0) << lines[i];
            // Right after the score, before the time.
            EXPECT_LT(lines[i].find(" score "), lines[i].find(" wdl ")) << lines[i];
            EXPECT_LT(lines[i].find(" wdl "), lines[i].find(" time ")) << lines[i];
        }
    }
    // A mate found is a certain win.
    engine.send("setoption name MultiPV value 1");
    engine.send("position fen 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1");
    Lines lines = search("go depth 3");
    ASSERT_GE(lines.size(), 2u);
    EXPECT_NE(lines[lines.size() - 2].find(" score mate 1 wdl 1000 0 0 "), std::string::npos);
    // Switched off, the lines are as before.
    engine.send("setoption name UCI_ShowWDL value false");
    for (const std::string& line : search("go depth 4"))
        EXPECT_EQ(line.find("wdl"), std::string::npos) << line;
}

TEST_F(Session, ShowWdlUsesTheModelOfTheEvaluationInUse) {
    engine.send("setoption name UCI_ShowWDL value true");
    for (const char* useNetwork : {"false", "true"}) {
        SCOPED_TRACE(useNetwork);
        engine.send(std::string("setoption name Use NNUE value ") + useNetwork);
        engine.send("position startpos moves e2e4");  // all the material on: 64
        const Lines lines = search("go depth 6");
        ASSERT_GE(lines.size(), 2u);
        const std::string& info = lines[lines.size() - 2];
        int score = 0;
        Wdl shown{};
        ASSERT_EQ(std::sscanf(info.c_str() + info.find(" score cp "), " score cp %d wdl %d %d %d",
                              &score, &shown.win, &shown.draw, &shown.loss),
                  4)
            << info;
        const bool network = useNetwork == std::string("true");
        const Wdl expected = wdlPerMille(score, 64, network ? NetworkWdlModel : BuiltInWdlModel);
        const Wdl other = wdlPerMille(score, 64, network ? BuiltInWdlModel : NetworkWdlModel);
        ASSERT_NE(expected.draw, other.draw) << "the two models agree at this score";
        EXPECT_EQ(shown.win, expected.win) << info;
        EXPECT_EQ(shown.draw, expected.draw) << info;
        EXPECT_EQ(shown.loss, expected.loss) << info;
    }
}

TEST_F(Session, SearchmovesRestrictsTheRoot) {
    engine.send("position startpos");
    for (const char* go : {"go depth 5 searchmoves a2a3 h2h4", "go searchmoves a2a3 h4 depth 5",
                           "go searchmoves a2a3 h2h4 h2h4 wtime 500 btime 500"}) {
        Lines lines = search(go);
        ASSERT_GE(lines.size(), 2u) << go;
        for (const std::string& line : lines) {
            const size_t pv = line.find(" pv ");
            const std::string first =
                pv != std::string::npos ? line.substr(pv + 4, 4) : line.substr(9, 4);
            EXPECT_TRUE(first == "a2a3" || first == "h2h4") << go << ": " << line;
        }
    }
    // With MultiPV both moves are shown, and no third.
    engine.send("setoption name MultiPV value 4");
    EXPECT_EQ(multiPvLines(search("go depth 4 searchmoves h2h4 a2a3")).size(), 8u);
    EXPECT_EQ(multiPvLines(search("go depth 4 searchmoves a2a3")).size(), 4u);
    // A list that starts with no legal move (a Black move here) restricts nothing.
    EXPECT_EQ(multiPvLines(search("go depth 4 searchmoves e7e5 a2a3")).size(), 16u);
}

TEST_F(Session, MoveOverheadShortensClockSearches) {
    // Three seconds on the clock allow several iterations. An overhead larger than the
    // clock leaves no time at all: only the first iteration runs.
    engine.send("position startpos");
    EXPECT_GT(search("go wtime 3000 btime 3000").size(), 3u);
    engine.send("setoption name Move Overhead value 5000");
    Lines lines = search("go wtime 3000 btime 3000");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(startsWith(lines[0], "info depth 1 ")) << lines[0];
    // A fixed move time is not a clock: the overhead leaves it alone.
    lines = search("go movetime 300 depth 30");
    EXPECT_GT(lines.size(), 3u);
}

TEST_F(Session, ThreadsUpAndDownDuringASession) {
    for (const char* threads : {"4", "4", "2", "1", "3"}) {
        engine.send(std::string("setoption name Threads value ") + threads);
        engine.send("position startpos moves e2e4 c7c5 g1f3");
        Lines lines = search("go depth 5");
        EXPECT_EQ(lines.size(), 6u) << "Threads " << threads;
    }
    engine.send("isready");
    EXPECT_EQ(engine.readUntil("readyok"), Lines{"readyok"});
}

TEST_F(Session, PositionDuringASearchEndsItFirst) {
    // Outside the protocol: the search is ended as by stop, then the position is set.
    engine.send("position startpos");
    engine.send("go infinite");
    ASSERT_FALSE(engine.readUntil("info depth 2").empty());
    engine.send("position fen 7k/8/8/8/8/8/6q1/7K w - - 0 1");
    Lines lines = engine.readUntil("bestmove");
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(startsWith(lines.back(), "bestmove "));
    lines = search("go depth 5");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(startsWith(lines[0], "bestmove h1g2")) << lines[0];
}

TEST_F(Session, NewGameSearchesTheStartPosition) {
    engine.send("setoption name Threads value 2");
    engine.send("position fen 7k/8/8/8/8/8/6q1/7K w - - 0 1");
    engine.send("ucinewgame");
    Lines lines = search("go depth 3");
    ASSERT_EQ(lines.size(), 4u);
    const std::string& best = lines.back();
    EXPECT_TRUE(best[10] == '1' || best[10] == '2') << best;
}

TEST_F(Session, SecondGoEndsTheFirstSearch) {
    // Protocol breach: a go while the last search still runs. The running search answers as
    // after stop, then the new one runs; this holds for an infinite search too, whose answer
    // would otherwise wait for a stop that never comes.
    engine.send("setoption name Threads value 2");
    engine.send("position startpos");
    for (const char* first : {"go depth 60", "go infinite", "go ponder wtime 9000 btime 9000"}) {
        SCOPED_TRACE(first);
        engine.send(first);
        ASSERT_FALSE(engine.readUntil("info depth 3 ").empty());
        engine.send("go depth 2");
        Lines lines = engine.readUntil("bestmove", 3000);
        ASSERT_FALSE(lines.empty());
        EXPECT_TRUE(startsWith(lines.back(), "bestmove "));
        lines = engine.readUntil("bestmove");
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_TRUE(startsWith(lines[0], "info depth 1 ")) << lines[0];
        EXPECT_TRUE(startsWith(lines[1], "info depth 2 ")) << lines[1];
    }
}

TEST_F(Session, StopAtOnceAnswersASearchedMove) {
    // More threads than this machine may have cores: waking them must not let a stop that
    // comes at once answer an unsearched move (the second legal reply in generation order).
    engine.send("setoption name Threads value 8");
    engine.send("position startpos moves e2e4");
    for (int attempt = 0; attempt < 20; attempt++) {
        engine.sendRaw("go infinite\nstop\n");
        Lines lines = engine.readUntil("bestmove");
        ASSERT_GE(lines.size(), 2u) << "attempt " << attempt;
        ASSERT_TRUE(startsWith(lines.back(), "bestmove ")) << lines.back();
        // The answer heads the principal variation of a completed iteration. (A stop that
        // comes late, from depth 4 on, may stop a re-search that has already changed it.)
        const std::string answer = lines.back().substr(9, 4);
        bool searched = false;
        for (size_t i = 0; i + 1 < lines.size(); i++) {
            ASSERT_TRUE(startsWith(lines[i], "info depth ")) << lines[i];
            searched |= lines[i].substr(lines[i].find(" pv ") + 4, 4) == answer;
        }
        EXPECT_TRUE(searched || lines.size() >= 4) << lines.back() << " after " << lines[0];
    }
}

}  // namespace

TEST_F(Session, NetworkEvaluationPlaysEveryKindOfSearch) {
    engine.send("setoption name Use NNUE value true");
    // A plain search from the start: a legal first move for White.
    engine.send("position startpos");
    Lines lines = search("go depth 8");
    ASSERT_EQ(lines.size(), 9u);
    ASSERT_GE(lines.back().size(), 13u);
    EXPECT_TRUE(lines.back()[10] == '1' || lines.back()[10] == '2') << lines.back();

    // MultiPV: three distinct lines a depth.
    engine.send("setoption name MultiPV value 3");
    engine.send("position startpos moves e2e4 e7e5");
    const std::vector<MultiPvLine> found = multiPvLines(search("go depth 5"));
    ASSERT_EQ(found.size(), 15u);
    EXPECT_NE(found[12].firstMove, found[13].firstMove);
    EXPECT_NE(found[13].firstMove, found[14].firstMove);
    engine.send("setoption name MultiPV value 1");

    // go mate finds the mate in three.
    engine.send("ucinewgame");
    engine.send("position fen 6k1/5p1p/6p1/8/8/8/5PPP/2Q1R1K1 w - - 0 1");
    lines = search("go mate 3");
    ASSERT_GE(lines.size(), 2u);
    EXPECT_NE(lines[lines.size() - 2].find(" score mate "), std::string::npos);
    EXPECT_TRUE(startsWith(lines.back(), "bestmove c1h6")) << lines.back();

    // Pondering waits for the ponderhit.
    engine.send("position startpos moves d2d4");
    engine.send("go ponder wtime 2000 btime 2000");
    expectStillSearching(200);
    engine.send("ponderhit");
    lines = engine.readUntil("bestmove");
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(startsWith(lines.back(), "bestmove ")) << lines.back();

    // Tablebases: at the root they choose the move; with castling rights left the root is
    // searched, and the tables are probed inside the search.
    const std::string dir = tableDirectory();
    if (dir.empty()) GTEST_SKIP() << "reference tables syzygy/ not found (../shared is absent)";
    engine.send("setoption name SyzygyPath value " + dir);
    ASSERT_FALSE(engine.readUntil("Found ").empty());
    engine.send("position fen 8/8/8/4k3/8/8/8/1Q2K3 w - - 0 1");
    lines = search("go depth 10");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find(" tbhits 1 "), std::string::npos) << lines[0];
    engine.send("position fen r7/8/2k5/8/8/8/4P3/4K2R w K - 0 1");
    lines = search("go depth 9");
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2].find(" tbhits 0 "), std::string::npos)
        << lines[lines.size() - 2];
}

TEST_F(Session, BadNetworkFileGetsOneLineAndTheEngineGoesOn) {
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    const std::string path = dir.file("broken.nnue");
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fputs("DRNN", f);
        std::fclose(f);
    }
    engine.send("setoption name EvalFile value " + path);
    engine.send("isready");
    EXPECT_EQ(
        engine.readUntil("readyok"),
        Lines({"info string EvalFile " + path + " refused: truncated; keeping the built-in network",
               "readyok"}));
    engine.send("setoption name EvalFile value " + dir.file("missing.nnue"));
    engine.send("setoption name Use NNUE value true");
    engine.send("position startpos");
    Lines lines = search("go depth 4");
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "info string EvalFile " + dir.file("missing.nnue") +
                            " refused: cannot be read; keeping the built-in network");
}
