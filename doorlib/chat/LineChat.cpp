// Line chat for callers without ANSI: both sides' characters follow each other in one
// stream, with word wrap at column 80.
#include "doorlib/chat/ChatForms.h"
#include "doorlib/chat/ChatMode.h"
#include "doorlib/serial/ComDriver.h"
#include "doorlib/session/SessionInfo.h"
#include "doorlib/supervision/DoorReadKey.h"
#include "doorlib/supervision/ScreenSave.h"
#include "doorlib/supervision/StatusBar.h"
#include "doorlib/supervision/SysopKey.h"
#include "doorlib/terminal/DoorOutput.h"
#include "platform/Dos.h"
#include "platform/Ending.h"
#include "platform/Keyboard.h"
#include "platform/TextScreen.h"

namespace {

constexpr uint8_t kEnter = 13;
constexpr uint8_t kBackspace = 8;
constexpr uint8_t kBlank = 32;
constexpr uint8_t kEscape = 27;
constexpr int32_t kRefreshSeconds = 60;

uint8_t RowBuffer[158];

// ENTER leaves an empty line; blank and backspace go out as they are; the rest wraps.
void ShowCharacter(uint8_t ch) {
    if (ch == kEnter) {
        DoorWriteLn("");
        DoorWriteLn("");
    } else if (ch == kBlank || ch == kBackspace) {
        DoorWrite(Text::Char(ch));
    } else {
        LineChatWrite(ch);
    }
}

}  // namespace

// One character of line chat; at column 80 the row's last partial word moves down first.
void LineChatWrite(uint8_t ch) {
    if (pc::ConsoleCursorX() != 80) {
        DoorWrite(Text::Char(ch));
        return;
    }
    int16_t y = static_cast<int16_t>(pc::ConsoleWindowTop() + pc::ConsoleCursorY() - 1);
    SaveScreen(1, y, 79, y, RowBuffer);
    int blank = 79;
    while (blank > 1 && RowBuffer[(blank - 1) * 2] != kBlank) --blank;
    if (blank == 1) {
        DoorWrite(Text::Char(ch));
        return;
    }
    int moved = 79 - blank;
    for (int i = 0; i < moved; ++i) DoorWrite("\b \b");
    DoorWriteLn(" ");
    for (int column = blank + 1; column <= 79; ++column) {
        // cppcheck-suppress negativeIndex ; blank is at least 2 here
        DoorWrite(Text::Char(RowBuffer[(column - 1) * 2]));
    }
    DoorWrite(Text::Char(ch));
}

// Until the sysop's ESC. The carrier is watched at every turn and the status bar kept
// fresh once a minute; the inactivity and time limits do not apply while chatting.
void RunLineChat(int32_t chatMark) {
    DoorSetColor(13, 0);
    DoorWriteLn("");
    DoorWriteLn("Chat mode entered..........");
    DoorWriteLn("");
    // Not a spin: KeyPressed and the carrier's MSR read are polls, which sleep when idle.
    for (;;) {
        if (SessionInfo.BaudRate != 0 && !ComCarrier()) {
            pc::NoteEnding(pc::Ending::kCarrierLost);
            pc::DosHalt(0);
        }
        if (ElapsedSeconds(chatMark, ClockSeconds()) > kRefreshSeconds) {
            DrawStatusBar(false);
            chatMark = ClockSeconds();
        }
        if (pc::KeyPressed()) {
            DoorSetColor(15, 0);
            uint8_t ch = SysopKey();
            if (ch == kEscape) return;
            if (ch != 0) ShowCharacter(ch);
        }
        if (SessionInfo.BaudRate != 0 && ComCharReady()) {
            DoorSetColor(11, 0);
            ShowCharacter(ComReadByte());
        }
    }
}
