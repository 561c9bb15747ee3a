// The BIOS data the door reads: the timer tick count, the start-up video mode and the
// mode-control byte, and the OS/2 idle call.
#include "platform/Bios.h"

#include <atomic>

#include "platform/Backends.h"
#include "platform/Idle.h"
#include "platform/PowerOn.h"

namespace pc {

namespace {

constexpr uint64_t kTickHz = 1193182;
constexpr uint64_t kTickDivisor = 65536;
constexpr uint64_t kNanosPerSecond = 1000000000ULL;

uint64_t startNanos = 0;
uint8_t startupVideoMode = 3;
// 80x25 text, video on, blink: what the video BIOS leaves in 0040:0065h for modes 3 and 7.
uint8_t modeControlByte = 0x29;
std::atomic<uint64_t> os2IdleCalls{0};

}  // namespace

uint16_t BiosTicks() {
    const Backends& b = InstalledBackends();
    uint16_t ticks = 0;
    if (b.clock != nullptr) {
        using u128 = unsigned __int128;
        uint64_t elapsed = b.clock->MonotonicNanos() - startNanos;
        ticks = static_cast<uint16_t>(static_cast<u128>(elapsed) * kTickHz /
                                      (kTickDivisor * kNanosPerSecond));
    }
    IdlePoll(PollKind::kTicks);
    return ticks;
}

uint64_t NextTickNanos(uint64_t now) {
    using u128 = unsigned __int128;
    uint64_t elapsed = now - startNanos;
    u128 ticks = static_cast<u128>(elapsed) * kTickHz / (kTickDivisor * kNanosPerSecond);
    u128 next = ((ticks + 1) * kTickDivisor * kNanosPerSecond + kTickHz - 1) / kTickHz;
    return startNanos + static_cast<uint64_t>(next);
}

uint8_t BiosStartupVideoMode() {
    return startupVideoMode;
}

uint8_t BiosModeControlByte() {
    return modeControlByte;
}

void Os2IdleCall() {
    os2IdleCalls.fetch_add(1);
    IdlePoll(PollKind::kIdleCall);
}

uint64_t Os2IdleCallCount() {
    return os2IdleCalls.load();
}

void ResetBios(uint64_t monotonicNanos) {
    startNanos = monotonicNanos;
    const Backends& b = InstalledBackends();
    startupVideoMode = b.process != nullptr ? b.process->StartupVideoMode() : 3;
    modeControlByte = 0x29;
    os2IdleCalls = 0;
}

}  // namespace pc
