/*
 * Runs four initialisers in order behind one static flag.
 */
#include "engine/startup.h"

#include "board/attacks.h"
#include "board/keys.h"
#include "eval/params.h"
#include "nnue/network.h"

void initGlobalTables() {
    static bool done = false;
    if (done) return;
    // Set before the work, so a nested call returns.
    done = true;
    initBitboards();
    initKeys();
    initWeights();
    initNetwork();
}
