// Output to both sides: the sysop's screen through the local ANSI interpreter and, in a
// remote session, the caller through the UART; and the PC colour model.
#pragma once

#include <cstdint>

#include "platform/Text.h"

// Writes a text to the sysop's screen and, in a remote session, to the caller. Taken as a
// copy, so a text that the writing itself changes (a screen buffer) goes out as it was.
void DoorWrite(Text s);
// Writes a text and a line end; the line end goes out in grey so a row scrolled in is
// blank grey on black, then the text's own colour comes back.
void DoorWriteLn(Text s);
// Sets the colour on both sides; a caller without ANSI gets no colours, and neither does
// the sysop's screen, so both show the same.
void DoorSetColor(int16_t foreground, int16_t background);
// Clears the session window on both sides, cursor at its top left, and redraws the status
// bar over the clear.
void DoorClearScreen();
// Moves the cursor on both sides to column x, row y.
void DoorGotoXY(int16_t x, int16_t y);
// A bell for whoever is at the other end: the caller when there is one, else the sysop.
void DoorBeep();
// The current foreground colour, 0-15.
int16_t DoorForeground();
// The current background colour; 8 and above mean blink is on.
int16_t DoorBackground();
// The ANSI string for a PC attribute. It starts with a full reset, because ANSI has no way
// to switch high intensity or blink off on their own.
Text AnsiColorString(int16_t attribute);

// Internal to the library.
// What clears the caller's screen and puts the cursor top left: the ANSI clear and home,
// or a form feed for a caller without ANSI. The sysop's screen takes either.
Text ClearScreenText();
// Each byte through the interpreter to the sysop's console.
void LocalWrite(const Text& s);
// Each byte to the caller's port; the driver drops what it cannot send.
void RemoteWrite(const Text& s);
// Sets the sysop's colour by the same path the caller's terminal takes.
void LocalSetColor(int16_t foreground, int16_t background);
