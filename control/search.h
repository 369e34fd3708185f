// Everything one search thread owns: its position, per-ply tables, ordering tables,
// counters, limits and thread-control members.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "board/position.h"
#include "control/limits.h"
#include "eval/evaluate.h"

constexpr int MAX_PLY = 128;
constexpr int STACK_SIZE = 132;

// Most principal variations a MultiPV search reports.
constexpr int MAX_MULTIPV = 256;

constexpr int MateValue = 32767;
constexpr int TbWinValue = 22639;

// Longest time a stop waits for the main thread's first iteration to end (checkStop).
constexpr uint32_t FirstIterationHoldMs = 100;

// flags bits
enum : uint8_t { StopRequested = 1, StopByLimit = 2, LimitedSearch = 4, InfiniteSearch = 8 };
constexpr uint8_t StopBits = StopRequested | StopByLimit;

struct Search {
    std::atomic<uint64_t> nodes{0};
    std::atomic<uint64_t> tbHits{0};
    uint64_t checkCounter = 1023;
    std::atomic<uint32_t> searchStart{0};
    std::atomic<uint8_t> flags{0};
    int32_t rootDepth = 0;
    int32_t probeDepth = 0;
    int32_t selDepth = 0;
    int32_t threadIndex = 0;
    MoveList moveLists[MAX_PLY];
    Move pv[MAX_PLY][MAX_PLY];
    int32_t pvLength[MAX_PLY];
    Move killers[MAX_PLY][2];
    int32_t history[2][64][64];
    Move moveStack[STACK_SIZE];
    uint8_t pieceStack[STACK_SIZE];
    int32_t evalStack[STACK_SIZE];
    int32_t counterMoveHistory[14][64][14][64];
    int32_t followUpHistory[14][64][14][64];
    int32_t reductionTable[64][64];
    SharedLimits limits;
    SearchLimits requestedLimits;
    std::thread searchThread;
    std::mutex mutex;
    std::unique_ptr<AttackMaps> attackMaps;
    bool isMain = false;
    Position position;
    uint32_t workerCount = 0;
    std::unique_ptr<std::thread[]> workerThreads;
    std::unique_ptr<std::unique_ptr<Search>[]> workers;
    std::condition_variable wakeCondition;
    std::atomic<int32_t> searchRequest{0};
    Move bestMove = 0;
    int32_t bestScore = 0; // bestMove's score at the last completed iteration, side to move's view
    std::atomic<bool> abortSearch{false};
    bool ponderRequest = false;
    std::atomic<bool> exitRequest{false};
    std::atomic<bool> waitingForStop{false};
    std::atomic<int32_t> skillLevel{20};
    int32_t multiPV = 1;       // MultiPV option: lines the main object reports
    uint32_t moveOverhead = 0; // Move Overhead option: ms taken off our clock per move
    // Root moves set aside at ply 0: those outside "go searchmoves" (none listed: all allowed)
    // and, in a MultiPV search, the first moves of the lines already found at this depth.
    bool rootFilter = false;
    int32_t searchMoveCount = 0;
    Move searchMoves[MAX_MOVES];
    int32_t rootExcludedCount = 0;
    Move rootExcluded[MAX_MULTIPV];
    // UCI_Chess960 of the main object: the next position is read with Chess960 castling.
    // The command loop alone reads and writes it.
    bool chess960 = false;
    bool holdStops = false; // own thread only

    Search();
    ~Search();
    Search(const Search&) = delete;
    Search& operator=(const Search&) = delete;
    // Search objects live in whole pages of their own (board/pages.h): the tables start at
    // zero without being written and cost memory only where a search writes them; the pages
    // go back to the system with the object. Memory that cannot be had throws bad_alloc.
    static void* operator new(size_t bytes);
    static void operator delete(void* object, size_t bytes);

    bool rootMoveAllowed(Move m) const;
    void keepAllowedRootMoves(MoveList& list) const; // drops the others, keeping the order
    // While holdStops is set (the main thread's first iteration, for at most
    // FirstIterationHoldMs) no stop bit ends the search.
    bool stopping() const {
        return (flags.load(std::memory_order_relaxed) & StopBits) != 0 && !holdStops;
    }
    void raiseFlags(uint8_t bits) { flags.fetch_or(bits, std::memory_order_relaxed); }

    // Search core
    int alphaBeta(int alpha, int beta, int depth, int ply, bool noNullMove, bool allowPruning,
                  bool isRoot);
    int quiescence(int alpha, int beta, int ply);
    void scoreMoves(MoveList& list, Move ttMove, int ply);
    Move pickNextMove(MoveList& list, uint64_t i);
    void updateCutoff(Move m, const Move* quietsTried, int quietCount, int depth, int ply);
    int seeMove(Move m) const;
    // Row ply of the triangular principal variation becomes m followed by the child's row.
    void updatePv(int ply, Move m) {
        pv[ply][0] = m;
        std::memcpy(&pv[ply][1], &pv[ply + 1][0], sizeof(Move) * pvLength[ply + 1]);
        pvLength[ply] = pvLength[ply + 1] + 1;
    }

    // Search control
    bool checkStop();
    void think(const SearchLimits& given, int startDepth, bool ponder);
    void waitForStop();
    // False, with the workers left as they were, when the memory or the threads for n
    // workers cannot be had.
    bool setWorkerCount(uint32_t n);
    void stopWorkers();
    void clearOrderingTables(); // ucinewgame: killers, histories, stacks, pvLength
};

int staticExchange(const Position& pos, int square, Color side, int value, int target,
                   Bitboard occupancy);
void threadLoop(Search* search);
