// The host's clocks: the monotonic clock behind the BIOS tick count, the time of day behind
// DOS (the local time at start, with TZ and a faked time honoured, run on by the monotonic
// clock), and the idle sleep, which a Wake from any thread (or a signal handler) ends early.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "platform/Backends.h"
#include "platform/host/clock/WaitSource.h"
#include "platform/host/clock/WakeEvent.h"

namespace pc::host {

class HostClock : public Clock {
  public:
    HostClock();
    ~HostClock() override;
    HostClock(const HostClock&) = delete;
    HostClock& operator=(const HostClock&) = delete;

    uint64_t MonotonicNanos() override;
    DosTime TimeOfDay() override;
    // Sleeps (without spinning) until the deadline or a Wake; a Wake that came while no
    // one slept ends the next sleep at once.
    void SleepUntil(uint64_t deadlineNanos) override;
    void Wake() override;

    // Safe inside a signal handler: the same as Wake.
    void WakeFromSignal();
    // Run before and after every sleep (the host's check for a termination signal, which
    // may halt the program from there).
    void SetSleepCheck(void (*check)()) { check_ = check; }
    // Serves the source's descriptors in every sleep of the calling thread (the door's).
    void AddWaitSource(WaitSource* source);
    // The source is served no more (from the thread that added it).
    void RemoveWaitSource(WaitSource* source);

  private:
    static constexpr int kMaxSources = 8;
    static constexpr int kMaxDescriptors = 24;

    WakeEvent wake_;
    uint64_t startMonotonic_ = 0;
    uint64_t startOfDayNanos_ = 0;  // the local time at start, since its midnight
    void (*check_)() = nullptr;
    WaitSource* sources_[kMaxSources] = {};
    int sourceCount_ = 0;
    std::thread::id sourcesThread_;
    // A Wake from the sleeping thread itself while it serves its sources (a received byte
    // it put into the UART): the sleep ends without a round trip through the eventfd.
    std::atomic<std::thread::id> sleeper_{};
    bool wokenBySleeper_ = false;
};

}  // namespace pc::host
