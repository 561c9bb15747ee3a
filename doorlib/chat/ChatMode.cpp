// Placeholder until chat lands.
#include "doorlib/chat/ChatMode.h"

void ChatMode() {}
void ScrollChatHalf(ChatSide) {}
void SplitChatWrap(const Text&, Text& carry, uint8_t) { carry = Text(); }
void LineChatWrite(uint8_t) {}
