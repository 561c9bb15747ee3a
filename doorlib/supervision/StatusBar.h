// The sysop's two-line status bar on screen rows 24 and 25.
#pragma once

#include <cstdint>

void DrawStatusBar(bool clear);
void HideCursor();
void RestoreCursor();

// The cursor shape read from the video BIOS the first time; FFFFh until then.
extern uint16_t SavedCursorShape;
