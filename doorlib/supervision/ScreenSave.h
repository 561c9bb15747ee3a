// Copies of the text screen in plain buffers, and repainting a saved screen to both sides.
#pragma once

#include <cstdint>

// Whole screens for the DOS shell and for chat (the shell may run inside a chat), and
// four rows for chat's scroll and wrap.
extern uint8_t DosScreenBuffer[4000];
extern uint8_t ChatScreenBuffer[4000];
extern uint8_t ScrollBuffer[640];

// Copies the cells of a rectangle (whole-screen coordinates, inclusive) into buffer.
void SaveScreen(int16_t left, int16_t top, int16_t right, int16_t bottom, uint8_t* buffer);
// Copies a buffer saved from the same rectangle back into video memory.
void RestoreScreen(int16_t left, int16_t top, int16_t right, int16_t bottom, const uint8_t* buffer);
// Sends a saved whole screen to both sides, ending in the colours fg/bg at column x, row y.
void RepaintScreen(const uint8_t* buffer, int16_t fg, int16_t bg, int16_t x, int16_t y);
