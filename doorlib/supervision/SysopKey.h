// The sysop's local keys: ordinary keys are input, extended keys are commands
// (ALT+D shell, F6/F7 time, F9 quit, F10 chat, HOME help).
#pragma once

#include <cstdint>

uint8_t SysopKey();
// The DOS shell of ALT+D.
void DosShell();
