// Memory straight from the operating system, in whole pages: it reads as zero until it is
// written, and goes back to the system the moment it is released.
#pragma once
#include <cstddef>

// The size of an ordinary page.
size_t systemPageSize();

// A zero block of `bytes` (a whole number of pages); nullptr when the system refuses it.
void* mapPages(size_t bytes);
// Gives back a block of mapPages or mapAlignedPages, of the same `bytes`.
void unmapPages(void* block, size_t bytes);
// Gives back the whole pages [begin, begin + bytes) of a block, which read as zero afterwards;
// false when the system refuses, and the caller must write the zeros itself.
bool dropPages(void* begin, size_t bytes);

// A zero block of `bytes` (a whole number of `alignment`s) that starts on an `alignment`
// boundary, backed by large pages of that size where the system gives them; ordinary pages
// otherwise. nullptr when the system refuses even those.
void* mapAlignedPages(size_t bytes, size_t alignment);
