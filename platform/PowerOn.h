// Hooks inside the modelled PC: each device's power-on state, which InstallBackends
// calls in turn, and facts one device asks of another.
#pragma once

#include <cstdint>

namespace pc {

// Power-on state of each device.
void ResetScreen(uint8_t startupVideoMode);
void ResetBios(uint64_t monotonicNanos);
void ResetKeyboard();
void ResetPortBus();
void ResetIdle();
void ResetExitChain();
void ResetEnding();

// The first monotonic instant after now at which the BIOS tick count changes.
uint64_t NextTickNanos(uint64_t monotonicNanos);

// True on the thread that is running an interrupt handler; polls there never sleep.
bool InInterruptHandler();

}  // namespace pc
