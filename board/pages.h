// Memory in whole pages straight from the kernel, for the large per-thread tables (the pawn
// table of every position, the search tables of every thread): it reads as zero until it is
// written, costs nothing until then, and goes back to the kernel as soon as it is released.
#pragma once
#include <cstddef>

// A zero block of at least `bytes`; nullptr when the system refuses it.
void* allocatePages(size_t bytes);
// Gives back a block of allocatePages (nullptr is ignored).
void releasePages(void* block, size_t bytes);
// Makes bytes [begin, begin + bytes) of a block of allocatePages zero again: the whole pages
// inside go back to the kernel (and read as zero afterwards), only the partial ones at the
// two ends are written.
void zeroPages(void* begin, size_t bytes);
