// Placeholder until key input lands.
#include "doorlib/supervision/DoorReadKey.h"

#include "platform/Keyboard.h"

uint8_t DoorReadKey() { return pc::ReadKey(); }
int32_t ClockSeconds() { return 0; }
int32_t ElapsedSeconds(int32_t earlier, int32_t later) { return later - earlier; }
int16_t MinutesOnline() { return 0; }
int16_t MinutesLeft() { return 60; }
