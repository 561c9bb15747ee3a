// The monotonic clock, the PC's time of day run from it, and the sleep in the door's loop.
#include "platform/host/clock/HostClock.h"

#include <time.h>

#include "platform/host/clock/MonotonicClock.h"

namespace pc::host {

namespace {

constexpr uint64_t kNanosPerSecond = 1000000000ULL;
constexpr uint64_t kNanosPerDay = 86400ULL * kNanosPerSecond;

}  // namespace

// The local time is read once, as a PC's clock is set at boot; from then on it runs on
// the monotonic clock, so a daylight saving change or a wall clock set by hand or by NTP
// does not move the time the session is counted by.
HostClock::HostClock(EventLoop& loop) : loop_(loop) {
    tzset();
    timespec wall{};
    clock_gettime(CLOCK_REALTIME, &wall);
    startMonotonic_ = pc::host::MonotonicNanos();
    time_t seconds = wall.tv_sec;
    tm local{};
    localtime_r(&seconds, &local);
    // A leap second shows as 59, as DOS never counts to 60.
    uint64_t second = static_cast<uint64_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
    uint64_t ofDay = (static_cast<uint64_t>(local.tm_hour) * 60 + local.tm_min) * 60 + second;
    startOfDayNanos_ = ofDay * kNanosPerSecond + static_cast<uint64_t>(wall.tv_nsec);
}

HostClock::~HostClock() = default;

uint64_t HostClock::MonotonicNanos() {
    return pc::host::MonotonicNanos();
}

DosTime HostClock::TimeOfDay() {
    uint64_t now = (startOfDayNanos_ + (MonotonicNanos() - startMonotonic_)) % kNanosPerDay;
    uint64_t seconds = now / kNanosPerSecond;
    DosTime t;
    t.hour = static_cast<uint8_t>(seconds / 3600);
    t.minute = static_cast<uint8_t>(seconds / 60 % 60);
    t.second = static_cast<uint8_t>(seconds % 60);
    t.hundredths = static_cast<uint8_t>(now % kNanosPerSecond / 10000000);
    return t;
}

void HostClock::SleepUntil(uint64_t deadlineNanos) {
    if (check_ != nullptr) check_();
    int64_t rest = EventLoop::kForever;
    if (deadlineNanos != kNoDeadline) {
        uint64_t now = MonotonicNanos();
        rest = deadlineNanos > now ? static_cast<int64_t>(deadlineNanos - now) : 0;
    }
    loop_.Wait(nullptr, 0, rest, EventLoop::Waiter::kIdleSleep);
    if (check_ != nullptr) check_();
}

void HostClock::Wake() {
    loop_.Wake();
}

}  // namespace pc::host
