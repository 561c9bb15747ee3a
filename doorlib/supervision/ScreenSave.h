// Copies of the text screen in plain buffers, and repainting a saved screen to both sides.
#pragma once

#include <cstdint>

extern uint8_t DosScreenBuffer[4000];
extern uint8_t ChatScreenBuffer[4000];
extern uint8_t ScrollBuffer[640];

void SaveScreen(int16_t left, int16_t top, int16_t right, int16_t bottom, uint8_t* buffer);
void RestoreScreen(int16_t left, int16_t top, int16_t right, int16_t bottom, const uint8_t* buffer);
void RepaintScreen(const uint8_t* buffer, int16_t fg, int16_t bg, int16_t x, int16_t y);
