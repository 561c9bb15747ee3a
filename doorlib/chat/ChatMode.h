// Sysop chat: split screen for ANSI callers, line by line for the others.
#pragma once

#include <cstdint>

#include "platform/Text.h"

// F10: chats with the caller until the sysop's ESC, then gives the screen back.
void ChatMode();

// Internal, visible to tests.
enum class ChatSide : uint8_t { None, Sysop, Caller };
// Blanks a full half and redraws its last four rows at its top.
void ScrollChatHalf(ChatSide side);
// Wraps a full row: erases its last word and hands it back in carry with ch.
void SplitChatWrap(const Text& line, Text& carry, uint8_t ch);
// Writes one character of line chat, moving a partial word down at column 80.
void LineChatWrite(uint8_t ch);

// Split-screen state: where each side's next character goes, and whose colour and
// cursor the screens were last given.
extern int16_t SysopRow;
extern int16_t SysopCol;
extern int16_t CallerRow;
extern int16_t CallerCol;
extern ChatSide ActiveSide;
