// The interrupt-driven driver of one 8250/16450/16550A UART on COM1-COM4: a 1024-slot
// receive ring filled by ComInterrupt, polled transmission with CTS and XON/XOFF.
#pragma once

#include <cstdint>

constexpr int RxBufferSize = 1024;
constexpr int SendTimeoutTicks = 2160;

// Takes COM1-COM4 and its interrupt; any other port number opens nothing.
void ComOpen(int16_t port);
// Gives the port and its interrupt vector back; DTR stays up so the modem keeps the call.
void ComClose();
// Sets the 16550A receive trigger (1, 4, 8 or 14 bytes); anything else turns the FIFOs off.
void ComSetFifo(int16_t trigger);
// Programs the divisor latch for a rate in bits per second, keeping the line settings.
void ComSetBaud(int32_t rate);
// Sets word length, parity (0 none, 1 even, 2 odd) and stop bits.
void ComSetLine(int16_t dataBits, int16_t parity, int16_t stopBits);
// Rate and line settings of the open port in one call, as start-up does.
void ComConfigure(int32_t rate, int16_t dataBits, int16_t parity, int16_t stopBits);
// A received byte is waiting in the ring.
bool ComCharReady();
// The caller's carrier (DCD) is present.
bool ComCarrier();
// Takes the next received byte; 255 when the ring is empty. Once a full ring has room for
// a FIFO's worth again, it lets in what the UART held back meanwhile.
uint8_t ComReadByte();
// Sends one byte to the caller, waiting for CTS, XON (or the sysop's key) and the
// transmitter.
void ComSendByte(uint8_t b);
// Sends count bytes as ComSendByte would one after another, in bursts of as many as the
// transmitter takes at once (a 16550A's FIFO) after each wait.
void ComSendBytes(const uint8_t* bytes, int16_t count);
// The UART's interrupt service routine: moves received bytes into the ring. What a full
// ring has no room for stays in the UART, with the received-data interrupt off, so the
// line behind it holds the rest back instead of losing it.
void ComInterrupt();
// The sysop pressed a key: the caller's XOFF in force no longer holds output, as if XON
// had come (a later XOFF holds it again).
void ComLiftXoff();
// The session is ending: from now on the caller's XOFF holds nothing back, and a byte it
// would hold is dropped, so a caller cannot keep the door from ending.
void ComSessionEnding();

// Driver state visible to tests.
// A port is open (ComOpen took one and ComClose has not given it back).
bool ComPortOpen();
// Ring slot (0 to RxBufferSize-1) ComInterrupt fills next.
uint16_t ComRxWriteIndex();
// Ring slot ComReadByte takes next; equal to the write index when the ring is empty.
uint16_t ComRxReadIndex();
