// The host's one monotonic clock: every deadline of the back ends, the BIOS tick count and
// the PC's time of day run on it.
#pragma once

#include <cstdint>

namespace pc::host {

// CLOCK_MONOTONIC in nanoseconds. Safe inside a signal handler.
uint64_t MonotonicNanos();
// The same in milliseconds.
inline int64_t MonotonicMillis() {
    return static_cast<int64_t>(MonotonicNanos() / 1000000);
}

}  // namespace pc::host
