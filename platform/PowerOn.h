// Hooks inside the modelled PC: each device's power-on state, which InstallBackends
// calls in turn, and facts one device asks of another.
#pragma once

#include <cstdint>

namespace pc {

void ResetScreen(uint8_t startupVideoMode);
void ResetBios(uint64_t monotonicNanos);
void ResetKeyboard();
void ResetPortBus();
void ResetIdle();
void ResetExitChain();

// True on the thread that is running an interrupt handler; polls there never sleep.
bool InInterruptHandler();

}  // namespace pc
