// Output to both sides: the sysop's screen through the local ANSI interpreter and, in a
// remote session, the caller through the UART; and the PC colour model.
#pragma once

#include <cstdint>

#include "platform/Text.h"

void DoorWrite(Text s);
void DoorWriteLn(Text s);
void DoorSetColor(int16_t foreground, int16_t background);
void DoorClearScreen();
void DoorGotoXY(int16_t x, int16_t y);
void DoorBeep();
int16_t DoorForeground();
int16_t DoorBackground();
Text AnsiColorString(int16_t attribute);

// Internal to the library.
void LocalWrite(const Text& s);
void RemoteWrite(const Text& s);
void LocalSetColor(int16_t foreground, int16_t background);
