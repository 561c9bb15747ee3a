// Idle detection: counts polls that found nothing and, after a few in a row, sleeps until
// an event or the next change of a clock the program is watching.
#include "platform/Idle.h"

#include <atomic>

#include "platform/Backends.h"
#include "platform/Line.h"
#include "platform/PowerOn.h"

namespace pc {

namespace {

constexpr int kQuietPollsBeforeSleep = 8;
constexpr uint64_t kNanosPerSecond = 1000000000ULL;

std::atomic<int> quietPolls{0};
std::atomic<bool> ticksPolled{false};
std::atomic<bool> timeOfDayPolled{false};
std::atomic<uint64_t> sleeps{0};
std::atomic<PollHook> pollHook{nullptr};

uint64_t NextSecondBoundary(Clock* clock, uint64_t now) {
    DosTime t = clock->TimeOfDay();
    uint64_t rest = static_cast<uint64_t>(100 - (t.hundredths % 100)) * 10000000ULL;
    return now + rest;
}

void Sleep() {
    const Backends& b = InstalledBackends();
    if (b.clock == nullptr) return;
    uint64_t now = b.clock->MonotonicNanos();
    uint64_t deadline = now + kNanosPerSecond;
    if (ticksPolled.load()) {
        deadline = NextTickNanos(now);
    } else if (timeOfDayPolled.load()) {
        deadline = NextSecondBoundary(b.clock, now);
    }
    ticksPolled = false;
    timeOfDayPolled = false;
    quietPolls = 0;
    sleeps.fetch_add(1);
    FlushAllLines();
    if (b.display != nullptr) b.display->Refresh();
    b.clock->SleepUntil(deadline);
}

}  // namespace

void IdlePoll(PollKind kind) {
    if (InInterruptHandler()) return;
    if (PollHook hook = pollHook.load()) hook();
    if (kind == PollKind::kTicks) ticksPolled = true;
    if (kind == PollKind::kTimeOfDay) timeOfDayPolled = true;
    if (quietPolls.fetch_add(1) + 1 >= kQuietPollsBeforeSleep) Sleep();
}

void IdleActivity() {
    quietPolls = 0;
}

void IdleWake() {
    quietPolls = 0;
    const Backends& b = InstalledBackends();
    if (b.clock != nullptr) b.clock->Wake();
}

uint64_t IdleSleepCount() {
    return sleeps.load();
}

void SetIdlePollHook(PollHook hook) {
    pollHook = hook;
}

void ResetIdle() {
    quietPolls = 0;
    ticksPolled = false;
    timeOfDayPolled = false;
    sleeps = 0;
}

}  // namespace pc
