// The search object: whole pages of its own, and the end of a search thread left running.
#include "control/search.h"

#include <new>

#include "board/pages.h"

void* Search::operator new(size_t bytes) {
    void* block = allocatePages(bytes);
    if (!block) throw std::bad_alloc();
    return block;
}

void Search::operator delete(void* object, size_t bytes) {
    releasePages(object, bytes);
}

// Defined here, not defaulted in the class, so that value-initialising a Search object does
// not zero it first: that would make every page of the tables resident.
Search::Search() = default;

Search::~Search() {
    stopWorkers();
    // The engine destroys the main object only before its search thread exists; should one
    // exist all the same (a test, an embedding program), end it the way workers are ended
    // rather than leave it running on a dead object.
    if (searchThread.joinable()) {
        exitRequest.store(true, std::memory_order_relaxed);
        raiseFlags(StopRequested);
        {
            std::lock_guard<std::mutex> lock(mutex);
            searchRequest.store(1, std::memory_order_relaxed);
        }
        wakeCondition.notify_one();
        searchThread.join();
    }
    // The worker objects, their thread handles and attackMaps go with the members.
}
