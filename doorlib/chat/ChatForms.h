// The two forms of chat that ChatMode chooses between; each returns on the sysop's ESC.
#pragma once

#include <cstdint>

void RunSplitChat();
// chatMark: the ClockSeconds reading at the start of the chat, for the status bar refresh.
void RunLineChat(int32_t chatMark);
