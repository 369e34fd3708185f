// The search object: whole pages of its own, and the signal that its search has begun.
#include "control/search.h"

#include <new>

#include "board/pages.h"

void* Search::operator new(size_t bytes) {
    void* block = allocatePages(bytes);
    if (!block) throw std::bad_alloc();
    return block;
}

void Search::operator delete(void* object, size_t bytes) { releasePages(object, bytes); }

// Defined here, not defaulted in the class, so that value-initialising a Search object does
// not zero it first: that would make every page of the tables resident.
Search::Search() = default;

void Search::markSearchBegun() {
    {
        std::lock_guard<std::mutex> lock(beginMutex);
        searchBegun = true;
    }
    beginCondition.notify_all();
}
