// The process-wide read-only tables, built once in a fixed order before anything else runs.
#pragma once

// Attack tables, hashing keys, parameter offsets and default weights, derived eval tables,
// the built-in evaluation network.
// Safe to call more than once; only the first call does the work.
void initGlobalTables();
