// Software interrupts 10h, 15h, 21h and 2Fh, answered as plain DOS 6.22 on a VGA unless
// the process back end answers them.
#include <cstdint>

#include "platform/Backends.h"
#include "platform/Bios.h"
#include "platform/TextScreen.h"

namespace pc {

namespace {

void Video(Registers& regs) {
    switch (regs.AH()) {
        case 0x01:  // set cursor shape
            ConsoleSetCursorShape(regs.cx);
            break;
        case 0x03:  // cursor position (0-based row and column) and shape
            regs.dx = static_cast<uint16_t>(((ConsoleAbsoluteCursorRow() - 1) << 8) |
                                            (ConsoleAbsoluteCursorColumn() - 1));
            regs.cx = ConsoleCursorShape();
            break;
        case 0x11:
            if (regs.AL() == 0x30) {  // font information: an EGA/VGA BIOS answers
                regs.dx = static_cast<uint16_t>((regs.dx & 0xFF00) | (kScreenRows - 1));
                regs.cx = 16;
            }
            break;
        default: break;
    }
}

void Dos(Registers& regs) {
    if (regs.ax == 0x2B01) {  // set date with an impossible date: plain DOS refuses it
        regs.SetAL(0xFF);
    } else if (regs.AH() == 0x30) {  // version 6.22
        regs.ax = static_cast<uint16_t>((22 << 8) | 6);
        regs.bx = 0;
        regs.cx = 0;
    }
}

void Multiplex(Registers& regs) {
    if (regs.ax == 0x1600) regs.SetAL(0x00);  // no enhanced-mode Windows
}

}  // namespace

void Intr(uint8_t number, Registers& regs) {
    const Backends& b = InstalledBackends();
    if (b.process != nullptr && b.process->SoftwareInterrupt(number, regs)) return;
    switch (number) {
        case 0x10: Video(regs); break;
        case 0x21: Dos(regs); break;
        case 0x2F: Multiplex(regs); break;
        default: break;
    }
}

}  // namespace pc
