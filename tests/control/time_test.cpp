// Clock budgets, the stop check inside the search and the test between iterations.
#include <memory>

#include "control/search.h"
#include "control/timeman.h"
#include "engine/parsing.h"
#include "search/limits.h"
#include "tests/support.h"

namespace {

SearchLimits clockLimits(uint32_t my, uint32_t opp, uint32_t inc, uint32_t mtg) {
    SearchLimits l;
    l.myTime = my;
    l.oppTime = opp;
    l.increment = inc;
    l.movesToGo = mtg;
    return l;
}

TEST(TimeBudget, WorkedValues) {
    struct Case {
        uint32_t my, opp, inc, mtg, soft, hard;
    };
    const Case cases[] = {
        {60000, 60000, 0, 0, 1497, 5990},
        {60000, 60000, 0, 40, 1122, 2245},
        {60000, 60000, 0, 1, 14975, 29950},
        {60000, 30000, 2000, 0, 2495, 9980},
        {150, 150, 0, 0, 3, 15},
        {0, 0, 1000, 0, 125, 500},
        {0, 0, 0, 0, 0, 0},
        {100, 100, 0, 0, 2, 10},
        // Moves to go 1: half the clock plus half the increment...
        {20000, 20000, 4000, 1, 5475, 10950},
        // ...but never more than the clock holds now (the increment comes after the move).
        {1000, 1000, 4000, 1, 450, 900},
        // A clock too short for the safety margin is spent at most by half.
        {150, 150, 1000, 0, 18, 75},
        {400, 400, 1000, 0, 75, 300},
        // Far behind on the clock: no bonus; with many moves to go the clock caps nothing here.
        {1000, 50000, 0, 2, 337, 675},
    };
    for (const Case& c : cases) {
        SearchLimits l = clockLimits(c.my, c.opp, c.inc, c.mtg);
        computeTimeBudget(l);
        EXPECT_EQ(l.softLimit, c.soft) << c.my << " " << c.opp << " " << c.inc << " " << c.mtg;
        EXPECT_EQ(l.hardLimit, c.hard) << c.my << " " << c.opp << " " << c.inc << " " << c.mtg;
    }
}

TEST(TimeBudget, MoveTimeAndStoredClock) {
    SearchLimits l = clockLimits(60000, 60000, 0, 0);
    l.moveTime = 1000;
    computeTimeBudget(l);
    EXPECT_EQ(l.softLimit, 1000u);
    EXPECT_EQ(l.hardLimit, 1000u);
    EXPECT_EQ(l.myTime, 60000u);  // move time leaves the clock alone

    l = clockLimits(60000, 60000, 0, 0);
    computeTimeBudget(l);
    EXPECT_EQ(l.myTime, 59900u);  // the safety margin is taken off the stored clock
    l = clockLimits(200, 0, 0, 0);
    computeTimeBudget(l);
    EXPECT_EQ(l.myTime, 200u);
}

TEST(TimeBudget, HardLimitCappedByClockWithMovesToGo) {
    // 1.5 x (2000/2 + 200/2 + 0) = 1650 exceeds the 200 ms left; a clock that short (no
    // safety margin taken) may be spent only by half.
    SearchLimits l = clockLimits(200, 300, 2000, 2);
    computeTimeBudget(l);
    EXPECT_EQ(l.hardLimit, 100u);
    EXPECT_EQ(l.softLimit, 50u);
    // With the margin taken the capped limit is the lowered clock.
    l = clockLimits(1100, 1100, 4000, 2);
    computeTimeBudget(l);
    EXPECT_EQ(l.hardLimit, 1000u);
}

TEST(TimeBudget, HugeClocksSaturateInsteadOfOverflowing) {
    // 1.5 x (2000000000/2 + 4294967195/2 + 429496719) is about 5.4e9, past the 32-bit range:
    // the budget is the largest value, then capped by the clock. (A go wtime -1 is read as
    // this clock.)
    SearchLimits l = clockLimits(UINT32_MAX, 0, 2000000000u, 2);
    computeTimeBudget(l);
    EXPECT_EQ(l.hardLimit, UINT32_MAX - 100);
    EXPECT_EQ(l.softLimit, (UINT32_MAX - 100) / 2);
    // The go lines a broken GUI may send: a clock too long for 32 bits is read as 2^31 - 1.
    for (const char* clock : {"-1", "4294967295"}) {
        ASSERT_TRUE(parseGoLimits(
            {"go", "wtime", clock, "btime", "0", "winc", "2000000000", "movestogo", "2"}, true, l));
        EXPECT_EQ(l.hardLimit, clock[0] == '-' ? UINT32_MAX - 100 : uint32_t(INT32_MAX - 100))
            << clock;
    }
}

// A search object as think leaves it at the start of a limited search in its second iteration.
std::unique_ptr<Search> limitedSearch(const SearchLimits& l) {
    auto s = std::make_unique<Search>();
    s->limits = l;
    s->flags.store(LimitedSearch);
    s->searchStart.store(getTickCount());
    s->checkCounter = 1023;
    s->rootDepth = 2;
    return s;
}

TEST(CheckStop, StopBitsAndAbort) {
    SearchLimits l;
    l.hardLimit = 1000000;
    auto s = limitedSearch(l);
    EXPECT_FALSE(s->checkStop());
    s->raiseFlags(StopRequested);
    EXPECT_TRUE(s->checkStop());

    s = limitedSearch(l);
    s->abortSearch.store(true);
    EXPECT_TRUE(s->checkStop());
    EXPECT_TRUE(s->flags.load() & StopByLimit);  // the abort becomes a stop bit
}

TEST(CheckStop, NodeLimitWithoutClock) {
    SearchLimits l;
    l.nodeLimit = 5000;
    l.hardLimit = 0;  // would stop at once if the clock were read
    auto s = limitedSearch(l);
    s->searchStart.store(getTickCount() - 100000);
    s->nodes.store(4999);
    for (int i = 0; i < 3000; ++i)
        ASSERT_FALSE(s->checkStop());
    s->nodes.store(5000);
    EXPECT_TRUE(s->checkStop());
    EXPECT_TRUE(s->flags.load() & StopByLimit);

    // With a depth limit (or infinite) the node count is not a limit.
    l.depthLimit = 3;
    s = limitedSearch(l);
    s->nodes.store(100000);
    EXPECT_FALSE(s->checkStop());
}

// A ponder search keeps the go's limits in its record but obeys none of them until the
// ponderhit (which changes only the mode bit); then the same record limits it.
TEST(CheckStop, PonderSearchObeysItsLimitsOnlyAfterPonderhit) {
    struct Case {
        const char* name;
        uint32_t depthLimit, nodeLimit;
    };
    const Case cases[] = {{"clock", 0, 0}, {"nodes", 0, 5000}, {"depth", 2, 0}};
    for (const Case& c : cases) {
        SearchLimits l;
        l.hardLimit = l.softLimit = 0;  // any clock test would stop at once
        l.depthLimit = c.depthLimit;
        l.nodeLimit = c.nodeLimit;
        auto s = limitedSearch(l);
        s->flags.store(InfiniteSearch);  // pondering
        s->nodes.store(100000);
        s->searchStart.store(getTickCount() - 100000);
        for (int i = 0; i < 2048; ++i)
            ASSERT_FALSE(s->checkStop()) << c.name;
        EXPECT_FALSE(iterationLimitReached(*s)) << c.name;
        EXPECT_TRUE(s->openEnded()) << c.name;

        s->flags.store(LimitedSearch);  // the ponderhit
        EXPECT_FALSE(s->openEnded()) << c.name;
        // Inside the search the clock and the node count stop it (a depth limit does not);
        // between iterations the clock and the depth do (a node limit does not).
        bool stopped = false;
        for (int i = 0; i < 1024 && !stopped; ++i)
            stopped = s->checkStop();
        EXPECT_EQ(stopped, c.depthLimit == 0) << c.name;
        s->flags.store(LimitedSearch);
        EXPECT_EQ(iterationLimitReached(*s), c.nodeLimit == 0) << c.name;
    }
}

TEST(CheckStop, HardLimitReadEvery1024Calls) {
    SearchLimits l;
    l.hardLimit = 0;
    auto s = limitedSearch(l);
    EXPECT_TRUE(s->checkStop());  // the first call of a search reads the clock
    s->flags.store(LimitedSearch);
    for (int i = 0; i < 1023; ++i)
        ASSERT_FALSE(s->checkStop()) << i;
    EXPECT_TRUE(s->checkStop());
}

TEST(CheckStop, HardLimitOnlyForClockSearches) {
    struct Case {
        const char* name;
        uint8_t flags;
        bool infinite;
        uint32_t depthLimit, nodeLimit;
        int rootDepth;
        uint32_t hardLimit;
        bool stops;
    };
    const Case cases[] = {
        {"clock", LimitedSearch, false, 0, 0, 2, 0, true},
        {"time left", LimitedSearch, false, 0, 0, 2, 1000000, false},
        {"infinite flag", InfiniteSearch, false, 0, 0, 2, 0, false},
        {"infinite limit", LimitedSearch, true, 0, 0, 2, 0, false},
        {"depth limit", LimitedSearch, false, 5, 0, 2, 0, false},
        // The first iteration is never cut by the clock, so a move is always searched.
        {"first iteration", LimitedSearch, false, 0, 0, 1, 0, false},
    };
    for (const Case& c : cases) {
        SearchLimits l;
        l.infinite = c.infinite;
        l.depthLimit = c.depthLimit;
        l.nodeLimit = c.nodeLimit;
        l.hardLimit = c.hardLimit;
        auto s = limitedSearch(l);
        s->flags.store(c.flags);
        s->rootDepth = c.rootDepth;
        EXPECT_EQ(s->checkStop(), c.stops) << c.name;
    }
}

TEST(IterationLimit, SoftDepthAndNodeRules) {
    struct Case {
        const char* name;
        bool infinite;
        uint32_t soft, depthLimit, nodeLimit;
        int rootDepth;
        bool stops;
    };
    const Case cases[] = {
        {"soft reached", false, 0, 0, 0, 5, true},
        {"soft not reached", false, 1000000, 0, 0, 5, false},
        {"depth reached", false, 1000000, 3, 0, 3, true},
        {"depth not reached, soft ignored", false, 0, 3, 0, 2, false},
        {"node limit goes on", false, 0, 0, 5000, 9, false},
        {"infinite", true, 0, 3, 0, 9, false},
    };
    for (const Case& c : cases) {
        SearchLimits l;
        l.infinite = c.infinite;
        l.softLimit = c.soft;
        l.depthLimit = c.depthLimit;
        l.nodeLimit = c.nodeLimit;
        auto s = limitedSearch(l);
        s->rootDepth = c.rootDepth;
        EXPECT_EQ(iterationLimitReached(*s), c.stops) << c.name;
        EXPECT_EQ(s->stopping(), c.stops) << c.name;
    }
}

TEST(TickCount, SteadyMilliseconds) {
    uint32_t a = getTickCount();
    uint32_t b = getTickCount();
    EXPECT_LT(b - a, 1000u);  // monotonic: never a huge unsigned difference
}

}  // namespace
