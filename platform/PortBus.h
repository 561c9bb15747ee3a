// I/O ports, the interrupt flag and the interrupt vector table of the modelled PC.
//
// Ports: the four 16550 UARTs at 3F8h, 2F8h, 3E8h, 2E8h (8 registers each), the 8259
// controllers at 20h/21h (master) and A0h/A1h (slave, cascaded on master IRQ 2), the CGA
// status port 3DAh (bit 3 vertical retrace, toggling on every read) and mode control port
// 3D8h. Reading an unconnected port gives FFh; writing one does nothing.
//
// IRQ delivery: a UART raises its IRQ line when an enabled interrupt is pending and its
// MCR OUT2 is on; a controller passes it when unmasked and not already in service (lower
// line numbers first); the handler at vector 08h+n (master) or 70h+n-8 (slave) runs when
// interrupts are enabled; a non-specific end-of-interrupt (20h to port 20h or A0h) clears
// the highest in-service bit. Requests latch on a rising IRQ line (edge-triggered, as the
// BIOS sets the controllers up) and are dropped if the line falls before they are taken.
//
// On the host, interrupts are delivered by whichever thread serves the line: the door's
// own where it waits, a helper while one serves. "Interrupts disabled" is a lock that both
// the handler and the main line's DisableInterrupts take, so a handler never runs while the
// main line has them disabled, and vice versa.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc {

// The four COM ports of a PC (index 0 = COM1): each UART's base port and its standard IRQ.
constexpr uint16_t kComPortBase[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
constexpr int kComStandardIrq[4] = {4, 3, 4, 3};

// IN and OUT: a read or write of one I/O port. Either may deliver a pending interrupt
// before it returns, and a read of a UART's LSR or MSR counts as a poll (it may sleep).
uint8_t PortIn(uint16_t port);
void PortOut(uint16_t port, uint8_t value);

// REP OUTSB: count bytes written to one port in a row. To a UART's transmit register
// they go in under one hold of the bus, as many as its FIFO takes at a time.
void PortOutString(uint16_t port, const uint8_t* values, size_t count);

// CLI / STI. Not nested: a second DisableInterrupts while disabled does nothing.
void DisableInterrupts();
void EnableInterrupts();
bool InterruptsEnabled();

using InterruptHandler = void (*)();
// Each vector starts with a default handler of its own (distinct per vector), so a
// program can save and put back what it found.
InterruptHandler GetVector(uint8_t vector);
void SetVector(uint8_t vector, InterruptHandler handler);

// Which IRQ line each COM port's UART is wired to (index 0 = COM1). Standard wiring is
// 4, 3, 4, 3; a back end may rewire a port, as a jumper on the card would.
void SetUartIrqLine(int portIndex, int irq);
int UartIrqLine(int portIndex);

// Delivers every IRQ that is pending and deliverable now. Back ends call it after they
// change a device's state (bytes arrived, modem lines moved); the sim calls it at once,
// the host on the thread that serves the line.
void DeliverPendingInterrupts();

// The handler a vector held at power-on (distinct for every vector). Those of the IRQ
// vectors end an interrupt nobody claimed, as a BIOS does, so it blocks nothing below it.
InterruptHandler DefaultVector(uint8_t vector);

// The last value written to the CGA mode control port 3D8h (0 when none was).
uint8_t CgaModeControlWritten();

// Back ends and tests: sees every port access (after a read, before a write).
using PortTraceHook = void (*)(bool write, uint16_t port, uint8_t value);
void SetPortTraceHook(PortTraceHook hook);

}  // namespace pc
