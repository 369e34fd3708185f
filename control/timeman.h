// Time control: the clock budget of a go command, and the test between iterations: does the
// finished iteration end the search?
#pragma once
#include "control/search.h"
#include "search/limits.h"

// Fills in the soft and hard time limits from the clock, increment, moves to go or move time.
void computeTimeBudget(SearchLimits& limits);

// After a completed iteration: true (and StopByLimit raised) when the soft time limit or the
// depth limit says no further iteration may start. A node-limited search always goes on; the
// node rule of checkStop ends it.
bool iterationLimitReached(Search& search);
