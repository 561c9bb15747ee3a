// Monotonic and local clocks, and a sleep ended early through an eventfd.
#include "platform/host/HostClock.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace pc::host {

HostClock::HostClock() {
    tzset();
    eventFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

HostClock::~HostClock() {
    if (eventFd_ >= 0) close(eventFd_);
}

uint64_t HostClock::MonotonicNanos() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ULL + static_cast<uint64_t>(ts.tv_nsec);
}

DosTime HostClock::TimeOfDay() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    time_t seconds = ts.tv_sec;
    tm local{};
    localtime_r(&seconds, &local);
    DosTime t;
    t.hour = static_cast<uint8_t>(local.tm_hour);
    t.minute = static_cast<uint8_t>(local.tm_min);
    // A leap second shows as 59, as DOS never counts to 60.
    t.second = static_cast<uint8_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
    t.hundredths = static_cast<uint8_t>(ts.tv_nsec / 10000000);
    return t;
}

void HostClock::SleepUntil(uint64_t deadlineNanos) {
    if (check_ != nullptr) check_();
    uint64_t now = MonotonicNanos();
    pollfd p{eventFd_, POLLIN, 0};
    // A relative time-out, so a clock that a test freezes or moves cannot make it spin
    // or hang; the caller polls again on an early return.
    timespec wait{};
    if (deadlineNanos > now) {
        uint64_t rest = deadlineNanos - now;
        wait.tv_sec = static_cast<time_t>(rest / 1000000000ULL);
        wait.tv_nsec = static_cast<long>(rest % 1000000000ULL);
    }
    if (ppoll(&p, 1, deadlineNanos == kNoDeadline ? nullptr : &wait, nullptr) > 0) {
        uint64_t count;
        while (read(eventFd_, &count, sizeof count) < 0 && errno == EINTR) {
        }
    }
    if (check_ != nullptr) check_();
}

void HostClock::Wake() {
    WakeFromSignal();
}

void HostClock::WakeFromSignal() {
    uint64_t one = 1;
    int saved = errno;
    while (write(eventFd_, &one, sizeof one) < 0 && errno == EINTR) {
    }
    errno = saved;
}

}  // namespace pc::host
