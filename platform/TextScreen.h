// The 80x25 text screen: video memory for the colour and monochrome segments, and the
// console over it (window, cursor, attribute, teletype writes), as a DOS program sees it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/Text.h"

namespace pc {

constexpr int kScreenColumns = 80;
constexpr int kScreenRows = 25;
constexpr int kScreenBytes = kScreenColumns * kScreenRows * 2;  // 4000
constexpr uint16_t kColourSegment = 0xB800;
constexpr uint16_t kMonoSegment = 0xB000;

// Video memory of a text segment (B800h or B000h): 4000 bytes, character then attribute
// for each cell, rows of 160 bytes. Any other segment gives nullptr. Writes through this
// pointer change the screen directly; the renderer shows them at its next refresh.
uint8_t* VideoMemory(uint16_t segment);

// The segment the display shows and the console writes into: B000h when the start-up
// video mode is 7, B800h otherwise.
uint16_t DisplaySegment();

// The console's current attribute (bits 0-3 foreground, 4-6 background, 7 blink).
// Every teletype write and every clear uses it.
extern uint8_t CurrentAttr;

// Wait for CGA retrace around direct video access; a setting of the console, read by the
// screen copies. Initialised at start-up from the adapter, as a DOS console does.
extern bool SnowCheck;

// The console window, 1-based whole-screen coordinates, inclusive. Setting it puts the
// cursor at its top-left corner. Invalid rectangles are ignored.
void ConsoleSetWindow(int left, int top, int right, int bottom);
int ConsoleWindowLeft();
int ConsoleWindowTop();
int ConsoleWindowRight();
int ConsoleWindowBottom();

// Cursor relative to the window, 1-based.
int ConsoleCursorX();
int ConsoleCursorY();
// A target outside the window leaves the cursor where it is.
void ConsoleGotoXY(int x, int y);

// Clear the window with CurrentAttr; cursor to its top-left.
void ConsoleClearWindow();
// Clear from the cursor to the window's right edge with CurrentAttr; the cursor stays.
void ConsoleClearToEndOfLine();

// Teletype write of one byte: BEL sounds the bell, BS steps left unless at the window's
// left edge (nothing erased), CR to the first column, LF one row down scrolling the window
// up at its last row (new row blank in CurrentAttr); every other byte is shown as its
// glyph in CurrentAttr, wrapping to the next row (scrolling if needed) after the window's
// last column.
void ConsoleWriteChar(uint8_t ch);
void ConsoleWrite(const Text& text);
// ConsoleWriteChar of each byte in turn, the display told of them all at once.
void ConsoleWriteRun(const uint8_t* chars, size_t count);
void ConsoleWriteLn(const Text& text);  // text, CR, LF

// Reads one line typed at the keyboard with echo and editing (BS erases, ENTER ends).
// Returns false, with line empty, when no key can ever come (no keyboard, input closed).
bool ConsoleReadLine(Text& line);

// Cursor shape as the video BIOS keeps it (CH start line, CL end line; start bit 5 set
// hides the cursor). Also reachable through interrupt 10h functions 01h and 03h.
uint16_t ConsoleCursorShape();
void ConsoleSetCursorShape(uint16_t shape);

// Absolute cursor position on the screen, 1-based, for renderers.
int ConsoleAbsoluteCursorColumn();
int ConsoleAbsoluteCursorRow();

}  // namespace pc
