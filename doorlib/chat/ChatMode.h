// Sysop chat: split screen for ANSI callers, line by line for the others.
#pragma once

#include <cstdint>

#include "platform/Text.h"

void ChatMode();

// Internal, visible to tests.
enum class ChatSide : uint8_t { None, Sysop, Caller };
void ScrollChatHalf(ChatSide side);
void SplitChatWrap(const Text& line, Text& carry, uint8_t ch);
void LineChatWrite(uint8_t ch);

// Split-screen state: where each side's next character goes, and whose colour and
// cursor the screens were last given.
extern int16_t SysopRow;
extern int16_t SysopCol;
extern int16_t CallerRow;
extern int16_t CallerCol;
extern ChatSide ActiveSide;
