// The iterative-deepening driver every search thread runs for one go, and the main thread's
// wait for the GUI's stop in infinite and ponder mode.
#include "control/think.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "board/movegen.h"
#include "control/output.h"
#include "control/search.h"
#include "control/strength.h"
#include "control/timeman.h"
#include "control/workers.h"
#include "search/score.h"
#include "search/transposition.h"
#include "tablebase/tablebase.h"

namespace {

constexpr int SkipSize[16] = {1, 2, 2, 4, 4, 3, 2, 5, 4, 3, 2, 6, 5, 4, 3, 2};
constexpr int SkipDepth[16] = {1, 1, 1, 2, 2, 2, 1, 3, 2, 2, 1, 3, 3, 2, 2, 1};

constexpr auto Relaxed = std::memory_order_relaxed;

// Legal root moves that the search may play (all of them, or those of go searchmoves).
int allowedRootMoves(Search& search) {
    MoveList list;
    generateAll(search.position, list);
    int count = 0;
    for (uint64_t i = 0; i < list.count; ++i) {
        if (!search.position.makeMove(list[i])) continue;
        search.position.unmakeMove();
        if (search.rootMoveAllowed(list[i])) ++count;
    }
    return count;
}

// The first legal root move the search may play, in the order of the root's move list
// (the order in which an interrupted root search took them up), else of a fresh list.
Move firstLegalRootMove(Search& search) {
    MoveList& list = search.moveLists[0];
    for (uint64_t i = 0; i < list.count; ++i) {
        if (!search.rootMoveAllowed(list[i]) || !search.position.makeMove(list[i])) continue;
        search.position.unmakeMove();
        return list[i];
    }
    MoveList fresh;
    generateAll(search.position, fresh);
    for (uint64_t i = 0; i < fresh.count; ++i) {
        if (!search.rootMoveAllowed(fresh[i]) || !search.position.makeMove(fresh[i])) continue;
        search.position.unmakeMove();
        return fresh[i];
    }
    return 0;
}

// What the iterations of one go share: how many lines they search and show, the scores the
// next iteration's windows open around, the answer so far, and the lines a level chooses among.
struct ThinkState {
    int lines = 1;       // root lines searched per iteration
    int shownLines = 1;  // of them, the lines the GUI sees
    bool workersAwake = false;
    uint64_t nps = 0;  // the rate the next info line shows
    Move ponderMove = 0;
    int previousScores[MAX_MULTIPV] = {};
    // The scores of the lines of the last completed depth (Search::reportedLines), best
    // first: a level chooses among the moves of one depth.
    int32_t levelScores[MAX_MULTIPV];
    int levelCount = 0;
    int reportedDepth = 0;
    int chosenLine = 0;  // the line a level plays
    // The first move of the last info line of the best line (0 before there is one). The
    // answer is to be that move, or it gets an info line of its own before bestmove.
    Move shownMove = 0;
    // The line of a root search that failed high with the answer, while its re-search has not
    // ended: if a stop cuts the re-search short, it is the answer's line, with a lower bound.
    RootLine failHighLine{};
    int failHighDepth = 0;
};

// One root line's search at the current depth: its score and first move (0 when the search
// left no move of its own), or the stop that interrupted it.
struct LineResult {
    int score = 0;
    Move move = 0;
    bool stopped = false;
};

// UCI_ShowWDL: the estimate for a score, for the material on the board at the root.
std::optional<Wdl> wdlOf(const Search& search, int score) {
    const int material = search.position.material[White] + search.position.material[Black];
    if (!search.showWDL) return std::nullopt;
    return wdlPerMille(score, material, search.useNetwork ? NetworkWdlModel : BuiltInWdlModel);
}

// Positions that need no search: no kings (a rejected FEN), the game is over, the move is
// forced, or the tablebases choose it. Returns whether the go has been answered.
bool answerWithoutSearch(Search& search, bool atLevel) {
    // A position without both kings is never searched.
    if (search.position.king[White] == NoSquare || search.position.king[Black] == NoSquare) {
        if (search.isMain) {
            search.waitForStop();
            printBestMove(search.position, 0, 0);
        }
        return true;
    }
    if (!search.isMain) return false;

    const int lineField = search.multiPV > 1 ? 1 : 0;  // MultiPV GUIs get "multipv 1" on every line
    GameResult result = gameResult(search.position, search.bestMove);
    if (result.finished) {
        search.waitForStop();
        printResult(result.result, result.comment);
        printBestMove(search.position, search.bestMove, 0);
        return true;
    }
    if (result.legalMoves == 1) {
        // Timed play wants the move at once. An analysing or pondering GUI waits anyway,
        // and a one-ply search gives it a score to show.
        if (search.flags.load(Relaxed) & InfiniteSearch) {
            search.rootDepth = 1;
            const int score = search.alphaBeta(-InfiniteScore, InfiniteScore, 1, 0, NodeKind::Root);
            if (!search.stopping())
                printInfo(1, search.selDepth, score, search.pv[0], search.pvLength[0],
                          search.bestMove, search.nodes.load(Relaxed), search.tbHits.load(Relaxed),
                          0, getTickCount() - search.searchStart.load(Relaxed), lineField,
                          wdlOf(search, score));
        }
        search.waitForStop();
        printBestMove(search.position, search.bestMove, 0);
        return true;
    }
    int dtz = 0;
    // A level searches tablebase positions too (the tables still score the nodes), so
    // that its own choice, errors included, decides its move.
    Move tbMove = atLevel ? 0 : tablebaseRootMove(search.position, &dtz);
    if (tbMove && search.rootMoveAllowed(tbMove)) {
        search.bestMove = tbMove;
        // The tables answer without a search; one line tells the GUI what they know, the
        // result for certain.
        const int score = tablebaseRootScore(dtz, search.position.fifty);
        const Wdl known = score > 0   ? Wdl{1000, 0, 0}
                          : score < 0 ? Wdl{0, 0, 1000}
                                      : Wdl{0, 1000, 0};
        printInfo(1, 1, score, &tbMove, 1, tbMove, 0, 1, 0,
                  getTickCount() - search.searchStart.load(Relaxed), lineField,
                  search.showWDL ? std::optional<Wdl>(known) : std::nullopt);
        search.waitForStop();
        printBestMove(search.position, tbMove, 0);
        return true;
    }
    return false;
}

// MultiPV: line K is the best root move once the first moves of lines 1 ... K-1 are set
// aside, each line searched in a window around its own score of the last iteration.
// A level with an error searches its LEVEL_CANDIDATES best moves as such lines (the top
// level one), shows only those the GUI asked for, and spreads its budget over the lines
// it searches, so that MultiPV does not weaken it.
void planLines(Search& search, bool atLevel, const StrengthLevel& level, ThinkState& state) {
    const int allowed =
        search.isMain && (search.multiPV > 1 || atLevel) ? allowedRootMoves(search) : 1;
    state.shownLines = search.isMain && search.multiPV > 1 ? std::min(search.multiPV, allowed) : 1;
    const int candidates = level.errorCp > 0 ? LEVEL_CANDIDATES : 1;
    state.lines =
        atLevel ? std::min(std::max(search.multiPV, candidates), allowed) : state.shownLines;
    if (atLevel)
        search.levelNodeLimit =
            level.nodes * uint64_t(std::max(state.lines, candidates)) / uint64_t(candidates);
}

// The line of a root search that failed high, for the case that its re-search is cut short.
void keepFailHighLine(Search& search, ThinkState& state, int score) {
    RootLine& line = state.failHighLine;
    line.score = score;
    line.length = search.pvLength[0];
    std::copy(search.pv[0], search.pv[0] + line.length, line.pv);
    state.failHighDepth = search.rootDepth;
}

// One line's aspiration loop at the current depth: the root is searched again in a wider
// window until its score falls inside, or a stop interrupts it.
LineResult searchLine(Search& search, ThinkState& state, int line) {
    search.rootFilter = search.searchMoveCount > 0 || line > 0;
    AspirationWindow window = openWindow(state.previousScores[line], search.rootDepth);
    LineResult result;
    for (;;) {
        result.score =
            search.alphaBeta(window.alpha, window.beta, search.rootDepth, 0, NodeKind::Root);
        if (search.stopping()) {
            // An interrupted root search says nothing reliable: keep the last answer.
            result.stopped = true;
            return result;
        }
        if (search.pvLength[0] > 0 && search.pv[0][0] != 0) {
            result.move = search.pv[0][0];
            // With several lines the answer waits for the whole depth (reportLines).
            if (state.lines == 1) {
                search.bestMove = result.move;
                state.ponderMove = search.pvLength[0] > 1 ? search.pv[0][1] : 0;
                // Only a fail high leaves a line outside the window: a fail low raises no
                // root move above alpha.
                if (result.score >= window.beta) keepFailHighLine(search, state, result.score);
            }
        }
        if (!widenWindow(window, result.score)) return result;
    }
}

// Of several lines, one found at this depth is kept until the whole depth is reported.
void keepLine(Search& search, int line, const LineResult& result) {
    RootLine& kept = search.rootLines[line];
    kept.score = result.score;
    // The last re-search may have left no variation: the line's move stands.
    kept.length = search.pvLength[0] > 0 && search.pv[0][0] == result.move ? search.pvLength[0] : 1;
    kept.pv[0] = result.move;
    std::copy(search.pv[0] + 1, search.pv[0] + kept.length, kept.pv + 1);
}

// Until they are woken the workers' counters still hold their last search.
uint64_t totalNodes(const Search& search, const ThinkState& state) {
    return search.nodes.load(Relaxed) + (state.workersAwake ? search.helpers->nodes() : 0);
}

uint64_t totalTbHits(const Search& search, const ThinkState& state) {
    return search.tbHits.load(Relaxed) + (state.workersAwake ? search.helpers->tbHits() : 0);
}

// The info line of a single-line search's completed depth.
void reportLine(Search& search, ThinkState& state, int line, const LineResult& result) {
    const uint64_t nodes = totalNodes(search, state);
    const uint64_t hits = totalTbHits(search, state);
    const Move shown = line == 0 ? search.bestMove : result.move;
    printInfo(search.rootDepth, search.selDepth, result.score, search.pv[0],
              reachableLength(search.position, search.pv[0], search.pvLength[0]), shown, nodes,
              hits, state.nps, getTickCount() - search.searchStart.load(Relaxed),
              search.multiPV > 1 ? line + 1 : 0, wdlOf(search, result.score));
    if (line == 0) state.shownMove = search.pvLength[0] > 0 ? search.pv[0][0] : shown;
    // Printed with the next line. A ponderhit restarts the clock; the rate measured before
    // it stands until a second has passed again.
    uint32_t elapsed = getTickCount() - search.searchStart.load(Relaxed);
    if (elapsed > 1000) state.nps = nodeRate(nodes, elapsed);
}

// The info lines of a completed depth of several lines, and its answer.
void reportLines(Search& search, ThinkState& state, int foundLines) {
    RootLine* const rootLines = search.rootLines;
    // Scores of later lines can come out above earlier ones (each line has its own window
    // and its own share of the table's luck); GUIs show the lines in the order given, so the
    // depth is reported best first and the best line gives the answer.
    std::stable_sort(rootLines, rootLines + foundLines,
                     [](const RootLine& a, const RootLine& b) { return a.score > b.score; });
    const RootLine& best = rootLines[0];
    search.bestMove = best.pv[0];
    state.ponderMove = best.length > 1 ? best.pv[1] : 0;
    search.bestScore = best.score;
    state.shownMove = best.pv[0];
    const uint64_t nodes = totalNodes(search, state);
    const uint64_t hits = totalTbHits(search, state);
    const uint32_t elapsed = getTickCount() - search.searchStart.load(Relaxed);
    for (int k = 0; k < foundLines; ++k) {
        const RootLine& line = rootLines[k];
        state.previousScores[k] = line.score;
        // A level shows only the lines the GUI asked for.
        if (k < state.shownLines)
            printInfo(search.rootDepth, search.selDepth, line.score, line.pv,
                      reachableLength(search.position, line.pv, line.length), line.pv[0], nodes,
                      hits, state.nps, elapsed, search.multiPV > 1 ? k + 1 : 0,
                      wdlOf(search, line.score));
        // The next depth overwrites rootLines as it goes; a level chooses among these.
        search.reportedLines[k] = line;
        state.levelScores[k] = line.score;
    }
    state.levelCount = foundLines;
    state.reportedDepth = search.rootDepth;
    if (elapsed > 1000) state.nps = nodeRate(nodes, elapsed);
}

// An Elo level's answer: one of the lines of its last completed depth, chosen with its error.
void chooseLevelMove(Search& search, ThinkState& state, const StrengthLevel& level) {
    if (state.levelCount > 0) {
        state.chosenLine =
            pickLevelMove(state.levelScores, state.levelCount, level.errorCp, search.levelRandom);
        const RootLine& chosen = search.reportedLines[state.chosenLine];
        search.bestMove = chosen.pv[0];
        state.ponderMove = chosen.length > 1 ? chosen.pv[1] : 0;
    }
    // The budget's stop must not end the wait of an infinite or ponder search: the answer
    // still waits for stop or ponderhit. A GUI's stop has its own bit, kept here.
    if (search.flags.load() & InfiniteSearch) search.flags.fetch_and(uint8_t(~StopByLimit));
}

// Before bestmove, the last info line of the best line shows the answer's line. Most answers
// have been shown already; the others get their line now: a level's choice of a line other
// than the best, with that line's score; a move from a root search that failed high and
// whose re-search a stop cut short, with its lower bound; a move from a first iteration that
// a stop cut short, with no score.
void showAnswerLine(Search& search, ThinkState& state) {
    const Move answer = search.bestMove;
    if (answer == 0 || answer == state.shownMove) return;
    const Move* pv = &search.bestMove;
    int length = 1;
    int depth = search.rootDepth;
    int score = 0;
    ScoreKind kind = ScoreKind::NoScore;
    const RootLine& chosen = search.reportedLines[state.chosenLine];
    if (state.levelCount > 0 && chosen.pv[0] == answer) {
        pv = chosen.pv;
        length = chosen.length;
        depth = state.reportedDepth;
        score = chosen.score;
        kind = ScoreKind::Exact;
    } else if (state.failHighLine.length > 0 && state.failHighLine.pv[0] == answer) {
        pv = state.failHighLine.pv;
        length = state.failHighLine.length;
        depth = state.failHighDepth;
        score = state.failHighLine.score;
        kind = ScoreKind::LowerBound;
    } else if (search.pvLength[0] > 0 && search.pv[0][0] == answer) {
        pv = search.pv[0];
        length = search.pvLength[0];
    }
    printInfo(depth, search.selDepth, score, pv, reachableLength(search.position, pv, length),
              answer, totalNodes(search, state), totalTbHits(search, state), state.nps,
              getTickCount() - search.searchStart.load(Relaxed), search.multiPV > 1 ? 1 : 0,
              kind == ScoreKind::NoScore ? std::nullopt : wdlOf(search, score), kind);
    state.shownMove = answer;
}

}  // namespace

Move tablePonderMove(Position& pos, Move best) {
    if (best == NoMove || !pos.makeMove(best)) return NoMove;
    const ProbeResult entry = transTable.probe(pos.key(), 1);
    Move reply = NoMove;
    if (entry.hit && entry.move != NoMove) {
        // The entry may belong to another position of the same slot and check bits, or be
        // torn: only a move that this position generates and that is legal here will do.
        MoveList list;
        generateAll(pos, list);
        for (uint64_t i = 0; i < list.count && reply == NoMove; ++i) {
            if (list[i] != entry.move || !pos.makeMove(list[i])) continue;
            pos.unmakeMove();
            reply = list[i];
        }
    }
    pos.unmakeMove();
    return reply;
}

bool mateWithin(int score, uint32_t moves) {
    return moves != 0 && score >= MateInMaxPly && uint32_t((MateValue - score) / 2 + 1) <= moves;
}

int tablebaseRootScore(int dtz, int fifty) {
    const int distance = dtz < 0 ? -dtz : dtz;
    if (dtz == 0 || distance + fifty > 100) return 0;
    return dtz > 0 ? tbWinIn(1) : tbLossIn(1);
}

AspirationWindow openWindow(int previousScore, int rootDepth) {
    int delta = rootDepth >= 4 ? 5 : InfiniteScore;
    return {std::max(previousScore - delta, -InfiniteScore),
            std::min(previousScore + delta, InfiniteScore), delta};
}

bool widenWindow(AspirationWindow& window, int score) {
    int newDelta = window.delta + window.delta / 2 + 2;
    if (score <= window.alpha) {
        // Fail low: the upper bound comes down halfway, the lower one opens below the score.
        window.beta = (window.alpha + window.beta) / 2;
        window.alpha = std::max(score - newDelta, -InfiniteScore);
    } else if (score >= window.beta) {
        window.beta = std::min(score + newDelta, InfiniteScore);
    } else {
        return false;
    }
    window.delta = newDelta;
    return window.delta <= InfiniteScore;
}

int workerRootDepth(int threadIndex, int nominalDepth) {
    int skipIndex = threadIndex % 16;
    if ((threadIndex + skipIndex) % SkipSize[skipIndex] == 0)
        return nominalDepth + SkipDepth[skipIndex];
    return nominalDepth;
}

uint64_t nodeRate(uint64_t nodes, uint32_t elapsed) {
    return elapsed > 1000 ? nodes * 1000 / elapsed : 0;
}

int maxDepthForSkill(int skillLevel) {
    // The option takes any number up to MaxSkillLevel; every level below 0 plays as level 0.
    skillLevel = std::max(skillLevel, 0);
    return skillLevel >= MaxSkillLevel ? MAX_PLY : skillLevel * MAX_PLY / MaxSkillLevel;
}

void Search::waitForStop() {
    if (!(flags.load(Relaxed) & InfiniteSearch)) return;
    waitingForStop.store(true);
    // A ponderhit turns the search into a limited one; once that has happened the finished
    // search has nothing left to wait for, even if the ponderhit came just before this wait
    // began and so found nobody waiting.
    while (!stopping() && (flags.load() & InfiniteSearch))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    waitingForStop.store(false);
}

void Search::think(const SearchLimits& given, int startDepth, bool ponder) {
    searchStart.store(getTickCount(), Relaxed);
    // The thread loop passes the object's own record, which the command loop wrote.
    if (&given != &limits) limits = given;
    selDepth = 0;
    nodes.store(0, Relaxed);
    tbHits.store(0, Relaxed);
    checkCounter = 1023;
    waitingForStop.store(false);
    // Whatever this search answers must come from this position, never from the last one.
    bestMove = 0;
    bestScore = 0;
    rootExcludedCount = 0;
    rootFilter = searchMoveCount > 0;
    // An Elo level plays on the main thread alone, so that its strength does not depend on
    // Threads, and ignores the Skill Level option.
    const bool atLevel = isMain && limitStrength;
    const StrengthLevel level = strengthForElo(uciElo);
    levelNodeLimit = 0;

    // A ponder search runs open-ended (InfiniteSearch) with the go's limits kept, until a
    // ponderhit makes it limited by them. A worker runs until the main thread stops it.
    if (isMain) {
        pondering.store(ponder);
        flags.store(limits.runsUntilStopped() || ponder ? InfiniteSearch : LimitedSearch);
        markSearchBegun();
    } else {
        limits.infinite = true;
    }
    std::memset(pv, 0, sizeof pv);
    // The levels keep the classical evaluation: their strength was calibrated on it.
    beginEvaluation(atLevel || skillLevel.load(Relaxed) < MaxSkillLevel);

    if (answerWithoutSearch(*this, atLevel)) return;

    // Even the weakest level plays a searched move: the first iteration always runs.
    int maxDepth = std::max(maxDepthForSkill(skillLevel.load(Relaxed)), startDepth + 1);
    ThinkState state;
    planLines(*this, atLevel, level, state);

    rootDepth = startDepth;
    int depth = startDepth;
    // The answer is a searched move: no stop ends the main thread's first iteration, which
    // takes well under a millisecond at every level, before it has run FirstIterationHoldMs.
    // The workers are woken only after it, so that waking many of them (more than there are
    // cores, say) cannot delay it either.
    holdStops = isMain;
    while (depth < maxDepth) {
        if (isMain && helpers && !state.workersAwake && depth > startDepth && !atLevel) {
            helpers->start(given, *this);
            state.workersAwake = true;
        }
        rootDepth = isMain ? depth : workerRootDepth(threadIndex, depth);

        bool stopped = false;
        rootExcludedCount = 0;
        int foundLines = 0;
        for (int line = 0; line < state.lines; ++line) {
            const LineResult result = searchLine(*this, state, line);
            if (result.stopped) {
                stopped = true;
                break;
            }
            state.previousScores[line] = result.score;
            if (line == 0) bestScore = result.score;
            if (state.lines > 1) {
                if (result.move != 0) {
                    keepLine(*this, line, result);
                    foundLines = line + 1;
                }
            } else if (isMain) {
                reportLine(*this, state, line, result);
            }
            // A line that found no move of its own ends this iteration's list.
            if (result.move == 0) break;
            rootExcluded[rootExcludedCount++] = result.move;
        }
        rootExcludedCount = 0;
        rootFilter = searchMoveCount > 0;
        if (stopped) break;
        if (foundLines > 0) reportLines(*this, state, foundLines);

        if (holdStops) {
            holdStops = false;
            if (stopping()) break;  // a stop that came during the first iteration
        }
        // go mate N: the search is done once the root holds the mate. A ponder search goes on
        // until its ponderhit, an infinite one answers only at the GUI's stop.
        if (isMain && !limits.infinite && !pondering.load() && mateWithin(bestScore, limits.mate)) {
            raiseFlags(StopByLimit);
            break;
        }
        if (iterationLimitReached(*this)) break;
        depth = rootDepth + 1;
        rootDepth = depth;
    }
    holdStops = false;
    // A first iteration that a stop cut short after FirstIterationHoldMs has still searched
    // some root moves: the best of them is the answer, else the first one the root began
    // with, which move ordering put first.
    if (bestMove == 0) {
        if (pvLength[0] > 0 && pv[0][0] != 0) {
            bestMove = pv[0][0];
            state.ponderMove = pvLength[0] > 1 ? pv[0][1] : 0;
        } else {
            bestMove = firstLegalRootMove(*this);
        }
    }

    if (!isMain) return;
    if (atLevel) chooseLevelMove(*this, state, level);

    // Stop the helpers and let every one of them leave its search before answering, so that
    // the next go finds them all asleep.
    if (helpers) {
        helpers->stop();
        helpers->waitUntilIdle();
    }

    showAnswerLine(*this, state);
    // A line cut after its first move still leaves the reply in the table.
    if (state.ponderMove == NoMove) state.ponderMove = tablePonderMove(position, bestMove);
    waitForStop();
    printBestMove(position, bestMove, state.ponderMove);
}
