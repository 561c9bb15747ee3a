// The monotonic clock in milliseconds, for the deadlines of every wait in the tests.
#pragma once

#include <time.h>

#include <cstdint>

namespace testsupport {

inline int64_t NowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace testsupport
