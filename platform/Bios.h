// The BIOS pieces the door reads: the timer tick count, the start-up video mode, the
// CGA mode-control byte, and the video and software interrupt entry points.
#pragma once

#include <cstdint>

namespace pc {

// The word at 0040:006Ch: advances about 18.2 times a second (1193182 / 65536 Hz),
// wrapping at 16 bits. Reading it is a poll: a loop that keeps reading it without anything
// happening is put to sleep until the next tick (see Idle.h).
uint16_t BiosTicks();

// The video mode in force when the program started (7 = monochrome text).
uint8_t BiosStartupVideoMode();

// The byte at 0040:0065h: the value the video BIOS last wrote to port 3D8h.
uint8_t BiosModeControlByte();

// Register record for software interrupts.
struct Registers {
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0;
    uint8_t AL() const { return static_cast<uint8_t>(ax & 0xFF); }
    uint8_t AH() const { return static_cast<uint8_t>(ax >> 8); }
    void SetAL(uint8_t v) { ax = static_cast<uint16_t>((ax & 0xFF00) | v); }
    uint8_t DL() const { return static_cast<uint8_t>(dx & 0xFF); }
};

// Software interrupt: 10h (video: 01h set cursor shape from CX, 03h read cursor position
// into DX and shape into CX, 1130h font information), 15h, 21h (2B01h date set / DESQview
// check, 30h DOS version), 2Fh (1600h, 1680h). The platform answers as plain DOS 6.22 on
// a VGA unless a back end answers otherwise; unknown calls leave the registers alone.
void Intr(uint8_t number, Registers& regs);

// The OS/2 2.1 idle call (DX=0, AX=1, interrupts enabled, HLT with signature 35h CAh).
// Counts as a poll of the idle detection.
void Os2IdleCall();
// How many idle calls the program made, for tests.
uint64_t Os2IdleCallCount();

}  // namespace pc
