// The console's stop request: Ctrl-C, or a termination request from the system.
#pragma once

// From now on the first stop request calls `handler` (from wherever the system delivers it,
// so it may only set a lock-free atomic flag), and a second one ends the process at once, as
// if no handler had been installed.
void onConsoleStop(void (*handler)());
