// Placeholder until the interpreter lands.
#include "doorlib/terminal/AnsiInterpret.h"

void AnsiInterpret(uint8_t) {}
bool IsDigit(uint8_t ch) { return ch >= '0' && ch <= '9'; }
int16_t ParseAnsiNumber(Text&) { return 0; }
