// Asks the caller's terminal whether it understands ANSI (cursor position query).
#pragma once

#include <cstdint>

// True when the caller's terminal answers the query with ESC, or in a local session.
bool DetectAnsi();
// Next received byte within the seconds, or -1; carrier loss ends the program.
int16_t WaitReplyByte(uint16_t seconds);
