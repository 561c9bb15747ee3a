// Placeholder until multitasker support lands.
#include "doorlib/multitask/Multitasker.h"

int16_t DetectMultitasker() { return 0; }
void ReleaseTimeSlice() {}
