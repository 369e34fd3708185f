// Memory in whole pages straight from the kernel, for the large tables (the pawn table of
// every position, the search tables of every thread, the transposition table): it reads as zero
// until it is written, costs nothing until then, and goes back to the kernel as soon as it is
// released.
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

// The size of a huge page: blocks of allocateHugePages start on such a boundary.
constexpr size_t HUGE_PAGE_BYTES = size_t(2) << 20;
// A zero block of at least `bytes` for a large table read at random (the transposition
// table, the pawn tables): it starts on a huge-page boundary and asks the kernel to back it
// with huge pages, so that one translation covers 2 MB of it. A system without them gives
// ordinary pages silently. Like allocatePages it costs memory only where it is written (in
// huge pages, where it has them); nullptr when the system refuses the block.
void* allocateHugePages(size_t bytes);
// Gives back a block of allocateHugePages, of the same `bytes` (nullptr is ignored).
void releaseHugePages(void* block, size_t bytes);
