// The monotonic clock, the PC's time of day run from it, and a sleep ended early through
// an eventfd.
#include "platform/host/clock/HostClock.h"

#include <poll.h>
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
HostClock::HostClock() {
    tzset();
    wake_.Open();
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
    pollfd fds[kMaxDescriptors];
    fds[0] = {wake_.Fd(), POLLIN, 0};
    int count = 1;
    int firsts[kMaxSources] = {};
    int counts[kMaxSources] = {};
    int sourceMillis = -1;
    bool serving = sourceCount_ > 0 && std::this_thread::get_id() == sourcesThread_;
    if (serving) {
        sleeper_.store(std::this_thread::get_id(), std::memory_order_release);
        wokenBySleeper_ = false;
    }
    for (int i = 0; serving && i < sourceCount_; ++i) {
        firsts[i] = count;
        counts[i] = sources_[i]->Descriptors(fds + count, kMaxDescriptors - count);
        count += counts[i];
        sourceMillis = SoonerMillis(sourceMillis, sources_[i]->MillisToWait());
    }
    // A relative time-out, so a clock that a test freezes or moves cannot make it spin
    // or hang; the caller polls again on an early return. A source that found work while
    // it got ready (a byte for the UART) has ended the sleep already.
    uint64_t now = MonotonicNanos();
    uint64_t rest = deadlineNanos > now ? deadlineNanos - now : 0;
    bool forever = deadlineNanos == kNoDeadline;
    if (sourceMillis >= 0) {
        uint64_t sourceRest = static_cast<uint64_t>(sourceMillis) * 1000000ULL;
        if (forever || sourceRest < rest) rest = sourceRest;
        forever = false;
    }
    if (wokenBySleeper_) {
        rest = 0;
        forever = false;
    }
    timespec wait{};
    wait.tv_sec = static_cast<time_t>(rest / 1000000000ULL);
    wait.tv_nsec = static_cast<long>(rest % 1000000000ULL);
    int ready = ppoll(fds, static_cast<nfds_t>(count), forever ? nullptr : &wait, nullptr);
    if (ready > 0 && (fds[0].revents & POLLIN)) wake_.Drain();
    for (int i = 0; ready > 0 && serving && i < sourceCount_; ++i) {
        if (counts[i] > 0) sources_[i]->Serve(fds + firsts[i], counts[i]);
    }
    if (serving) sleeper_.store(std::thread::id(), std::memory_order_release);
    if (check_ != nullptr) check_();
}

void HostClock::AddWaitSource(WaitSource* source) {
    if (sourceCount_ >= kMaxSources) return;
    sourcesThread_ = std::this_thread::get_id();
    sources_[sourceCount_++] = source;
}

void HostClock::RemoveWaitSource(WaitSource* source) {
    for (int i = 0; i < sourceCount_; ++i) {
        if (sources_[i] != source) continue;
        for (int j = i + 1; j < sourceCount_; ++j) sources_[j - 1] = sources_[j];
        sources_[--sourceCount_] = nullptr;
        return;
    }
}

void HostClock::Wake() {
    if (sleeper_.load(std::memory_order_acquire) == std::this_thread::get_id()) {
        wokenBySleeper_ = true;
        return;
    }
    WakeFromSignal();
}

void HostClock::WakeFromSignal() {
    wake_.Signal();
}

}  // namespace pc::host
