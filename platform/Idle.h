// Giving idle time back. A DOS program waits by polling; on the modelled PC every poll
// (KeyPressed, BiosTicks, DosGetTime, reads of a UART's LSR and MSR) counts towards "nothing
// is happening". After a few polls in a row with no event, the poll sleeps until an event
// (a key, a received byte, a modem-line or transmit-room change) or until the next change
// of a clock that was polled (the next tick when BiosTicks was read, the next whole second
// when only DosGetTime was), at most one second. Any output (port write, console write)
// counts as activity and starts the count again.
#pragma once

#include <cstdint>

namespace pc {

enum class PollKind : uint8_t { kKeyboard, kTicks, kTimeOfDay, kUartStatus, kIdleCall };

// Called by the devices' poll operations.
void IdlePoll(PollKind kind);
// Called by the devices on output or any other change the program makes.
void IdleActivity();
// Called by back ends (any thread) when an event arrived; ends a sleep at once.
void IdleWake();

// Counters for benchmarks and tests.
uint64_t IdleSleepCount();

// Back ends: a function run at every poll before it is counted (the simulation feeds
// queued caller input from here). Never called inside an interrupt handler.
using PollHook = void (*)();
void SetIdlePollHook(PollHook hook);

}  // namespace pc
