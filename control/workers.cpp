// Waking, stopping and waiting for the workers, and their counters.
#include "control/workers.h"

#include <algorithm>

#include "control/search.h"

namespace {

constexpr auto Relaxed = std::memory_order_relaxed;

}  // namespace

void waitForIdle(Search& object) {
    // The thread holds the mutex for a whole search and clears the request under it; waiting
    // on the mutex orders everything that search did before what the caller does next.
    std::unique_lock<std::mutex> lock(object.mutex);
    object.idleCondition.wait(lock, [&object] { return !object.searchRequest.load(Relaxed); });
}

void Workers::start(const SearchLimits& limits, const Search& main) {
    // Locking waits while a worker still runs an earlier search.
    for (uint32_t k = 0; k < count; ++k) {
        Search& w = *objects[k];
        {
            std::lock_guard<std::mutex> lock(w.mutex);
            w.nodes.store(0, Relaxed);
            w.selDepth = 0;
            w.tbHits.store(0, Relaxed);
            w.limits = limits;
            w.skillLevel.store(main.skillLevel.load(Relaxed), Relaxed);
            w.searchStart.store(main.searchStart.load(Relaxed), Relaxed);
            w.flags.store(main.flags.load());
            w.abortSearch.store(false, Relaxed);
            w.requestedDepth = 1;
            w.searchRequest.store(true, Relaxed);
            w.threadIndex = int32_t(k + 1);
            w.searchMoveCount = main.searchMoveCount;
            std::copy(main.searchMoves, main.searchMoves + main.searchMoveCount, w.searchMoves);
        }
        w.wakeCondition.notify_one();
    }
}

void Workers::stop() {
    for (uint32_t k = 0; k < count; ++k) {
        objects[k]->abortSearch.store(true, Relaxed);
        objects[k]->raiseFlags(StopByLimit);
    }
}

void Workers::waitUntilIdle() const {
    for (uint32_t k = 0; k < count; ++k)
        waitForIdle(*objects[k]);
}

uint64_t Workers::nodes() const {
    uint64_t sum = 0;
    for (uint32_t k = 0; k < count; ++k)
        sum += objects[k]->nodes.load(Relaxed);
    return sum;
}

uint64_t Workers::tbHits() const {
    uint64_t sum = 0;
    for (uint32_t k = 0; k < count; ++k)
        sum += objects[k]->tbHits.load(Relaxed);
    return sum;
}
