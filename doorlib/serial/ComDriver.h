// The interrupt-driven driver of one 8250/16450/16550A UART on COM1-COM4: a 1024-slot
// receive ring filled by ComInterrupt, polled transmission with CTS and XON/XOFF.
#pragma once

#include <cstdint>

constexpr int RxBufferSize = 1024;
constexpr int SendTimeoutTicks = 2160;

void ComOpen(int16_t port);
void ComClose();
void ComSetFifo(int16_t trigger);
void ComSetBaud(int32_t rate);
void ComSetLine(int16_t dataBits, int16_t parity, int16_t stopBits);
void ComConfigure(int32_t rate, int16_t dataBits, int16_t parity, int16_t stopBits);
bool ComCharReady();
bool ComCarrier();
uint8_t ComReadByte();
void ComSendByte(uint8_t b);
void ComInterrupt();

// Driver state visible to tests.
bool ComPortOpen();
