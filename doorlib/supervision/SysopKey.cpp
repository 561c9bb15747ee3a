// Placeholder until the sysop keys land.
#include "doorlib/supervision/SysopKey.h"

#include "platform/Keyboard.h"

uint8_t SysopKey() { return pc::ReadKey(); }
void DosShell() {}
