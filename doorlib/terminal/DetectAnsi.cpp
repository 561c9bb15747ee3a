// Placeholder until ANSI detection lands.
#include "doorlib/terminal/DetectAnsi.h"

bool DetectAnsi() { return true; }
int16_t WaitReplyByte(uint16_t) { return -1; }
