// CLOCK_MONOTONIC, which neither a wall clock set by hand or by NTP nor a daylight saving
// change moves.
#include "platform/host/clock/MonotonicClock.h"

#include <time.h>

namespace pc::host {

uint64_t MonotonicNanos() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000ULL + static_cast<uint64_t>(now.tv_nsec);
}

}  // namespace pc::host
