// The sysop's two-line status bar on screen rows 24 and 25.
#pragma once

#include <cstdint>

// Draws the bar (normal or help layout), blanking both rows first when clear is true.
// Window, cursor and CurrentAttr are as before afterwards.
void DrawStatusBar(bool clear);
// Switches the video cursor off.
void HideCursor();
// Gives the video cursor the shape it had when it was first read.
void RestoreCursor();

// The cursor shape read from the video BIOS the first time; FFFFh until then.
extern uint16_t SavedCursorShape;
