// Finding DESQview, Windows in enhanced mode or OS/2, and giving time slices back.
#pragma once

#include <cstdint>

int16_t DetectMultitasker();
void ReleaseTimeSlice();
