// Placeholder until screen save and restore land.
#include "doorlib/supervision/ScreenSave.h"

uint8_t DosScreenBuffer[4000];
uint8_t ChatScreenBuffer[4000];
uint8_t ScrollBuffer[640];

void SaveScreen(int16_t, int16_t, int16_t, int16_t, uint8_t*) {}
void RestoreScreen(int16_t, int16_t, int16_t, int16_t, const uint8_t*) {}
void RepaintScreen(const uint8_t*, int16_t, int16_t, int16_t, int16_t) {}
