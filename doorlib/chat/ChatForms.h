// The two forms of chat that ChatMode chooses between; each returns on the sysop's ESC.
#pragma once

#include <cstdint>

// Split-screen chat for an ANSI caller, the sysop's half on top and the caller's below,
// until the sysop's ESC. A hang-up ends the door as soon as it is seen.
void RunSplitChat();
// Line-by-line chat for a caller without ANSI, until the sysop's ESC. chatMark is the
// ClockSeconds reading at the start of the chat, for the status bar's refresh.
void RunLineChat(int32_t chatMark);
