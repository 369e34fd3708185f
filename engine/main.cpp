// Process entry: the global tables in their fixed order, the main search object with the start
// position, then the command loop. No argument, file or environment variable is read.
#include <memory>

#include "control/search.h"
#include "engine/commands.h"
#include "engine/startup.h"

int main() {
    // Attack tables, hashing keys, parameter offsets and default weights, derived eval tables.
    initGlobalTables();

    // About 18 MB of search tables: the main object lives on the heap, not the stack.
    auto main = std::make_unique<Search>();
    main->position.setStart();
    main->probeDepth = 1;  // the SyzygyProbeDepth default; workers keep 0

    int result = commandLoop(*main);
    main.reset();
    return result;
}
