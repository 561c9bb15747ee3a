// PC colour numbers against ANSI's. The PC counts blue, green, red from bit 0; ANSI (and
// curses, and every terminal) red, green, blue; so 1 and 4, and 3 and 6, trade places. The
// one table serves both ways, being its own inverse.
#pragma once

#include <cstdint>

namespace pc {

constexpr uint8_t kPcAnsiColourSwap[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The ANSI colour (0-7) of a PC colour; only its low three bits count.
constexpr uint8_t AnsiColourOfPc(int pcColour) {
    return kPcAnsiColourSwap[pcColour & 7];
}

// The PC colour (0-7) of an ANSI colour; only its low three bits count.
constexpr uint8_t PcColourOfAnsi(int ansiColour) {
    return kPcAnsiColourSwap[ansiColour & 7];
}

}  // namespace pc
