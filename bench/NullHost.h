// In-process back ends for the output benchmarks: the host's real clock, a sysop screen
// that draws nothing and a caller line that takes every byte at once, so a figure is the
// library's and the modelled PC's own cost.
#pragma once

#include <cstdint>

namespace bench {

// Installs the back ends and opens COM1 as a door session does: 38400 bps, 8N1, FIFOs on,
// console window rows 1-23, ANSI on, remote session.
void StartNullSession();
// Switches between a remote session (output also to the caller) and a local one.
void SetRemote(bool remote);
// Bytes the caller's line has taken so far.
uint64_t CallerBytes();
// Idle sleeps so far; an output loop must never sleep.
uint64_t IdleSleeps();

}  // namespace bench
