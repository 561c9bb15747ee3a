// Placeholder until the UART driver lands.
#include "doorlib/serial/ComDriver.h"

void ComOpen(int16_t) {}
void ComClose() {}
void ComSetFifo(int16_t) {}
void ComSetBaud(int32_t) {}
void ComSetLine(int16_t, int16_t, int16_t) {}
void ComConfigure(int32_t, int16_t, int16_t, int16_t) {}
bool ComCharReady() { return false; }
bool ComCarrier() { return true; }
uint8_t ComReadByte() { return 255; }
void ComSendByte(uint8_t) {}
void ComInterrupt() {}
bool ComPortOpen() { return false; }
