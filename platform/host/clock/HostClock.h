// The host's clocks: the monotonic clock behind the BIOS tick count, the time of day behind
// DOS (the local time at start, with TZ and a faked time honoured, run on by the monotonic
// clock), and the idle sleep, a wait in the door's event loop that a Wake from any thread
// (or a signal handler) ends early.
#pragma once

#include <cstdint>

#include "platform/Backends.h"
#include "platform/host/clock/EventLoop.h"

namespace pc::host {

class HostClock : public Clock {
  public:
    // Sleeps in loop, which outlives the clock.
    explicit HostClock(EventLoop& loop);
    ~HostClock() override;
    HostClock(const HostClock&) = delete;
    HostClock& operator=(const HostClock&) = delete;

    uint64_t MonotonicNanos() override;
    DosTime TimeOfDay() override;
    // Sleeps (without spinning) until the deadline or a Wake, serving the loop's sources
    // meanwhile; a Wake that came while no one slept ends the next sleep at once. On the
    // loop's thread.
    void SleepUntil(uint64_t deadlineNanos) override;
    void Wake() override;

    // Run before and after every sleep (the host's check for a termination signal, which
    // may halt the program from there).
    void SetSleepCheck(void (*check)()) { check_ = check; }

  private:
    EventLoop& loop_;
    uint64_t startMonotonic_ = 0;
    uint64_t startOfDayNanos_ = 0;  // the local time at start, since its midnight
    void (*check_)() = nullptr;
};

}  // namespace pc::host
