// The local ANSI interpreter: turns the byte stream a caller's ANSI terminal would see
// into operations of the text console.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/Text.h"

// Feeds one byte of door output to the local console: text goes to the window, ANSI
// sequences move the cursor, set colours and clear.
void AnsiInterpret(uint8_t ch);
// AnsiInterpret of each byte in turn; text outside a sequence goes to the console in runs.
void AnsiInterpretRun(const uint8_t* chars, size_t count);
// A decimal digit "0" to "9".
bool IsDigit(uint8_t ch);
// Value of the leading decimal digits (16-bit, wrapping; 0 when none), removed from text.
int16_t ParseAnsiNumber(Text& text);
