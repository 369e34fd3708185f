// The shared transposition table: one 16-byte entry per slot, written and read without locks.
// An entry is the packed data word followed by key ^ data, so a torn write or another
// position's entry fails the key test on the next probe.
#include "search/transposition.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "board/pages.h"
#include "search/score.h"

static_assert(sizeof(TransEntry) == 16, "an entry is two 64-bit words");

TransTable transTable;

namespace {

constexpr uint64_t ScoreOffset = 65536;

uint64_t packData(uint32_t age, Bound bound, Move move, int depth, int score) {
    uint64_t data = uint64_t(age & 255);
    data = data * 4 + uint64_t(bound);
    data = (data << 24) + (move & 0xFFFFFF);
    data = (data << 8) + uint64_t(depth & 255);
    data = (data << 22) + uint64_t(int64_t(score) + int64_t(ScoreOffset));
    return data;
}

void zeroBytes(TransEntry* entries, uint64_t begin, uint64_t end) {
    // Clearing runs only while no search does, so dropping the pages (or writing zeros)
    // races with nothing.
    zeroPages(reinterpret_cast<char*>(entries) + begin, end - begin);
}

}  // namespace

TransTable::~TransTable() { releaseHugePages(entries, entryCount * sizeof(TransEntry)); }

ProbeResult TransTable::probe(uint64_t key, int ply) const {
    ProbeResult result{false, 0, 0, NoMove, BoundUpper};
    const TransEntry& entry = slot(key);
    uint64_t data = entry.data.load(std::memory_order_relaxed);
    uint64_t check = entry.check.load(std::memory_order_relaxed);
    if ((data ^ check) != key) return result;

    int score = int(data & 0x1FFFF) - int(ScoreOffset);
    // Mate scores count plies from the node that stored them; make them count from the root.
    if (score >= MateStoreBound && score <= MateValue) score -= ply;
    if (score >= -MateValue && score <= -MateStoreBound) score += ply;

    result.hit = true;
    result.score = score;
    result.depth = int((data >> 22) & 0xFF);
    result.move = Move((data >> 30) & 0xFFFFFF);
    result.bound = Bound((data >> 54) & 3);
    return result;
}

void TransTable::store(uint64_t key, Move move, int score, int depth, Bound bound, int ply) {
    TransEntry& entry = slot(key);
    uint64_t old = entry.data.load(std::memory_order_relaxed);
    uint32_t currentAge = age.load(std::memory_order_relaxed);
    // Nodes searched below the horizon (weak skill levels) carry negative depths; they are
    // stored as depth 0 rather than as their low 8 bits, which would read as a very deep entry.
    if (depth < 0) depth = 0;
    uint32_t oldDepth = uint32_t((old >> 22) & 0xFF);
    uint32_t oldAge = uint32_t(old >> 56);
    // A deeper entry of the current search survives, whichever position it belongs to.
    if (uint32_t(depth & 255) < oldDepth && oldAge == currentAge) return;

    if (score >= MateStoreBound && score <= MateValue) score += ply;
    if (score >= -MateValue && score <= -MateStoreBound) score -= ply;

    uint64_t data = packData(currentAge, bound, move, depth, score);
    entry.data.store(data, std::memory_order_relaxed);
    entry.check.store(key ^ data, std::memory_order_relaxed);
}

bool TransTable::resize(int64_t megabytes, int /*threads*/) {
    if (megabytes <= 0) return false;
    // A size whose byte count does not fit in 64 bits cannot be had either.
    if (uint64_t(megabytes) > UINT64_MAX / (65536 * sizeof(TransEntry))) return false;
    releaseHugePages(entries, entryCount * sizeof(TransEntry));
    entries = nullptr;
    entryCount = uint64_t(megabytes) * 65536;
    indexMask = (entryCount & (entryCount - 1)) == 0 ? entryCount - 1 : 0;
    // Fresh pages read as zero (an all-zero entry is the empty one) and cost memory only
    // once a search writes them; clear() leaves them so.
    entries = static_cast<TransEntry*>(allocateHugePages(entryCount * sizeof(TransEntry)));
    if (!entries) {
        entryCount = 0;
        indexMask = 0;
        return false;
    }
    return true;
}

bool TransTable::clear(int threads) {
    if (!entries) return false;
    const uint64_t bytes = entryCount * sizeof(TransEntry);
    if (threads <= 1) {
        zeroBytes(entries, 0, bytes);
        return true;
    }
    // Whole huge pages per thread: a page dropped in part would be split into small ones.
    const uint64_t slice = bytes / uint64_t(threads) & ~uint64_t(HUGE_PAGE_BYTES - 1);
    if (slice == 0) {
        zeroBytes(entries, 0, bytes);
        return true;
    }
    std::vector<std::thread> workers;
    // A thread the system cannot start (a limit on threads or on address space, met easily
    // with a thousand search threads) leaves its slice and all later ones to the calling
    // thread: the table is zeroed all the same.
    uint64_t handedOut = 0;
    try {
        workers.reserve(size_t(threads));
        for (int i = 0; i < threads; ++i) {
            workers.emplace_back(zeroBytes, entries, handedOut, handedOut + slice);
            handedOut += slice;
        }
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    // What the even split leaves over at the end is the calling thread's.
    zeroBytes(entries, handedOut, bytes);
    for (std::thread& t : workers)
        t.join();
    return true;
}
