// The test between iterations: does the finished iteration end the search?
#pragma once
#include "control/search.h"

// After a completed iteration: true (and StopByLimit raised) when the soft time limit or the
// depth limit says no further iteration may start. A node-limited search always goes on; the
// node rule of checkStop ends it.
bool iterationLimitReached(Search& search);
