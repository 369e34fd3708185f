// Searches driven through the engine process: every kind of go, stopping, pondering, finished
// games, forced moves, thread changes and new games.
#include <string>
#include <vector>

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
        for (const std::string& line : lines) EXPECT_FALSE(startsWith(line, "bestmove")) << line;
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
    // A forced move is known at once; the ponder search then waits for the GUI.
    engine.send("position fen 7k/8/8/8/8/8/6q1/7K w - - 0 1");
    engine.send("go ponder wtime 1000 btime 1000");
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

TEST_F(Session, GoPonderOnlyAsFirstArgument) {
    // "ponder" later on the line is an ordinary unknown word: a plain clock search.
    engine.send("position startpos");
    Lines lines = search("go wtime 1000 btime 1000 ponder", 10000);
    EXPECT_FALSE(lines.empty());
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
    // An infinite search knows its move at once but waits for stop to give it.
    engine.send("go infinite depth 3");
    expectStillSearching(300);
    engine.send("stop");
    lines = engine.readUntil("bestmove");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(startsWith(lines[0], "bestmove h1g2")) << lines[0];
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
