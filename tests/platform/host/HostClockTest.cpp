// The host clock: real sleeps that a Wake from another thread ends, local time with TZ.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "platform/host/clock/EventLoop.h"
#include "platform/host/clock/HostClock.h"

namespace {

using pc::host::EventLoop;
using pc::host::HostClock;

constexpr uint64_t kMs = 1000000;

// CPU time of this process, to tell a sleep from a spin.
uint64_t CpuNanos() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ULL + static_cast<uint64_t>(ts.tv_nsec);
}

TEST(HostClock, SleepReachesTheDeadlineWithoutSpinning) {
    EventLoop loop;
    HostClock clock(loop);
    uint64_t start = clock.MonotonicNanos();
    uint64_t cpu = CpuNanos();
    clock.SleepUntil(start + 200 * kMs);
    uint64_t slept = clock.MonotonicNanos() - start;
    EXPECT_GE(slept, 200 * kMs);
    EXPECT_LT(CpuNanos() - cpu, 50 * kMs);  // a spinning loop would burn the whole 200 ms
}

TEST(HostClock, WakeFromAnotherThreadEndsTheSleep) {
    EventLoop loop;
    HostClock clock(loop);
    uint64_t start = clock.MonotonicNanos();
    std::thread waker([&] {
        // Wakes until the sleeper is seen to be back, so no fixed delay is guessed.
        for (int i = 0; i < 200; ++i) {
            clock.Wake();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    clock.SleepUntil(start + 30000 * kMs);
    uint64_t slept = clock.MonotonicNanos() - start;
    waker.join();
    EXPECT_LT(slept, 5000 * kMs);
}

TEST(HostClock, WakeWithNoSleeperEndsTheNextSleepOnly) {
    EventLoop loop;
    HostClock clock(loop);
    clock.Wake();
    uint64_t start = clock.MonotonicNanos();
    clock.SleepUntil(start + 30000 * kMs);
    EXPECT_LT(clock.MonotonicNanos() - start, 5000 * kMs);
    start = clock.MonotonicNanos();
    clock.SleepUntil(start + 100 * kMs);
    EXPECT_GE(clock.MonotonicNanos() - start, 100 * kMs);
}

TEST(HostClock, PastDeadlineReturnsAtOnce) {
    EventLoop loop;
    HostClock clock(loop);
    uint64_t start = clock.MonotonicNanos();
    clock.SleepUntil(start - 1);
    clock.SleepUntil(0);
    EXPECT_LT(clock.MonotonicNanos() - start, 1000 * kMs);
}

// What a sysop's TZ says at start sets the clock; a later change of the local time (here
// five hours, as a daylight saving change or a stepped wall clock would move it) does not
// move it: it runs on with the monotonic clock.
TEST(HostClock, TimeOfDayRunsOnFromTheLocalTimeAtStart) {
    const char* saved = std::getenv("TZ");
    std::string old = saved != nullptr ? saved : "";
    setenv("TZ", "UTC0", 1);
    EventLoop loop;
    HostClock clock(loop);
    pc::DosTime before = clock.TimeOfDay();
    uint64_t start = clock.MonotonicNanos();
    setenv("TZ", "XXX-5", 1);
    tzset();
    clock.SleepUntil(start + 200 * kMs);
    pc::DosTime after = clock.TimeOfDay();
    uint64_t slept = clock.MonotonicNanos() - start;
    if (saved != nullptr) {
        setenv("TZ", old.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
    auto centis = [](const pc::DosTime& t) {
        return ((t.hour * 60 + t.minute) * 60 + t.second) * 100 + t.hundredths;
    };
    int64_t moved = (centis(after) - centis(before) + 8640000) % 8640000;
    EXPECT_GE(moved, 20);
    EXPECT_LE(moved, static_cast<int64_t>(slept / 10000000) + 2);
}

TEST(HostClock, TimeOfDayFollowsTz) {
    const char* saved = std::getenv("TZ");
    std::string old = saved != nullptr ? saved : "";
    setenv("TZ", "UTC0", 1);
    EventLoop loop;
    HostClock utc(loop);
    pc::DosTime a = utc.TimeOfDay();
    setenv("TZ", "XXX-5", 1);  // five hours east
    HostClock east(loop);
    pc::DosTime b = east.TimeOfDay();
    if (saved != nullptr) {
        setenv("TZ", old.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
    int minutesA = a.hour * 60 + a.minute;
    int minutesB = b.hour * 60 + b.minute;
    int diff = ((minutesB - minutesA) % 1440 + 1440) % 1440;
    EXPECT_TRUE(diff == 300 || diff == 301) << diff;  // a minute may turn between the reads
    EXPECT_LT(a.hundredths, 100);
    EXPECT_LT(a.second, 60);
}

}  // namespace
