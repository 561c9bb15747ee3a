// Finding DESQview, Windows in enhanced mode or OS/2, and giving time slices back.
#pragma once

#include <cstdint>

// Which multitasker the door runs under: 0 none, 1 DESQview, 2 Windows enhanced mode,
// 3 OS/2 2.0, 4 OS/2 2.1 or later. Called once at start-up.
int16_t DetectMultitasker();
// Gives the rest of the time slice to the multitasker found; nothing under plain DOS.
void ReleaseTimeSlice();
