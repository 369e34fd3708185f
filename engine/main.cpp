// Placeholder process entry until the command loop lands.
#include "engine/startup.h"

int main() {
    initGlobalTables();
    return 0;
}
