// The frame around both forms of chat: the screen is kept before and given back to both
// sides after, with the colours and cursor it had.
#include "doorlib/chat/ChatMode.h"

#include "doorlib/chat/ChatForms.h"
#include "doorlib/session/SessionInfo.h"
#include "doorlib/supervision/DoorReadKey.h"
#include "doorlib/supervision/ScreenSave.h"
#include "doorlib/terminal/DetectAnsi.h"
#include "doorlib/terminal/DoorOutput.h"
#include "platform/Dos.h"
#include "platform/TextScreen.h"

namespace {

constexpr uint16_t kEndedPauseMs = 1000;

}  // namespace

// F10: chat until the sysop presses ESC.
void ChatMode() {
    SessionInfo.InChat = true;
    int32_t chatMark = ClockSeconds();
    int16_t column = static_cast<int16_t>(pc::ConsoleCursorX());
    int16_t row = static_cast<int16_t>(pc::ConsoleCursorY());
    int16_t fg = DoorForeground();
    int16_t bg = DoorBackground();
    SaveScreen(1, 1, 80, 25, ChatScreenBuffer);

    // A terminal that answers the query shows ANSI even when the drop file said it
    // does not; the split screen is built of colours and cursor moves, so they are
    // switched on for the chat (and for the repaint, which also resets the caller's
    // colours) and off again afterwards.
    bool split = SessionInfo.AnsiEnabled;
    bool ansiForChat = false;
    if (!split && DetectAnsi()) {
        split = true;
        ansiForChat = true;
        SessionInfo.AnsiEnabled = true;
    }

    if (split) {
        RunSplitChat();
    } else {
        RunLineChat(chatMark);
    }

    SessionInfo.InChat = false;
    if (!split) {
        DoorSetColor(13, 0);
        DoorWriteLn("");
        DoorWriteLn("Chat mode ended..........");
        pc::DosDelay(kEndedPauseMs);
    }
    RepaintScreen(ChatScreenBuffer, fg, bg, column, row);
    if (ansiForChat) SessionInfo.AnsiEnabled = false;
}
