// The millisecond clock the limits are measured on.
#include "search/limits.h"

#include <chrono>

uint32_t getTickCount() {
    using namespace std::chrono;
    auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    return uint32_t(uint64_t(ms));  // wraps modulo 2^32; callers subtract in 32 bits
}
