// The sysop's local keys: ordinary keys are input, extended keys are commands
// (ALT+D shell, F6/F7 time, F9 quit, F10 chat, HOME help).
#pragma once

#include <cstdint>

// Reads one local key: an ordinary key is returned, an extended key is carried out and
// gives 0.
uint8_t SysopKey();
// The DOS shell of ALT+D: the caller waits on line while the sysop works in COMSPEC.
void DosShell();
