// Split-screen chat: the sysop types in rows 1-10, the caller in rows 12-21, each half
// with its own colour, word wrap and a four-row scroll when full.
#include "doorlib/chat/ChatForms.h"
#include "doorlib/chat/ChatMode.h"
#include "doorlib/serial/ComDriver.h"
#include "doorlib/session/SessionInfo.h"
#include "doorlib/supervision/DoorReadKey.h"
#include "doorlib/supervision/ScreenSave.h"
#include "doorlib/terminal/DoorOutput.h"
#include "platform/Dos.h"
#include "platform/Ending.h"
#include "platform/Keyboard.h"

int16_t SysopRow = 1;
int16_t SysopCol = 1;
int16_t CallerRow = 12;
int16_t CallerCol = 1;
ChatSide ActiveSide = ChatSide::None;

namespace {

struct ChatHalf {
    int16_t colour;
    int16_t firstRow;
    int16_t lastRow;
    int16_t keptFirstRow;  // the last four rows, redrawn at the top when the half is full
    int16_t continueRow;
};
constexpr ChatHalf kSysopHalf{15, 1, 10, 7, 5};
constexpr ChatHalf kCallerHalf{11, 12, 21, 18, 16};

constexpr uint8_t kEnter = 13;
constexpr uint8_t kBackspace = 8;
constexpr uint8_t kBlank = 32;
constexpr uint8_t kFormFeed = 12;
constexpr uint8_t kEscape = 27;
constexpr int16_t kWrapColumn = 80;  // reached after column 79; never written by a side

const ChatHalf& HalfOf(ChatSide side) {
    return side == ChatSide::Caller ? kCallerHalf : kSysopHalf;
}
int16_t& RowOf(ChatSide side) {
    return side == ChatSide::Caller ? CallerRow : SysopRow;
}
int16_t& ColOf(ChatSide side) {
    return side == ChatSide::Caller ? CallerCol : SysopCol;
}

// Colour and cursor go out only when the typing side changes.
void MakeActive(ChatSide side) {
    if (ActiveSide == side) return;
    ActiveSide = side;
    DoorSetColor(HalfOf(side).colour, 0);
    DoorGotoXY(ColOf(side), RowOf(side));
}

// To column 1 of the side's next row, scrolling its half when it runs out.
void NextRow(ChatSide side) {
    int16_t& y = RowOf(side);
    int16_t& x = ColOf(side);
    ++y;
    x = 1;
    if (y > HalfOf(side).lastRow) {
        ScrollChatHalf(side);
        y = HalfOf(side).continueRow;
    }
    DoorGotoXY(x, y);
}

// The 79 characters of columns 1-79 of a screen row.
Text RowText(int16_t y) {
    SaveScreen(1, y, 80, y, ScrollBuffer);
    Text line;
    for (int column = 0; column < 79; ++column) line += ScrollBuffer[column * 2];
    return line;
}

void SideInput(ChatSide side, uint8_t ch) {
    int16_t& y = RowOf(side);
    int16_t& x = ColOf(side);
    if (ch == kEnter || (ch == kBlank && x == 79)) {
        NextRow(side);
    } else if (ch == kBackspace) {
        if (x != 1) {
            DoorWrite("\b \b");
            --x;
        }
    } else if (x != kWrapColumn) {
        DoorWrite(Text::Char(ch));
        ++x;
    } else {
        Text carry;
        SplitChatWrap(RowText(y), carry, ch);
        NextRow(side);
        DoorWrite(carry);
        x = static_cast<int16_t>(carry.Length() + 1);
    }
}

// The sysop's character; true when it ends the chat.
bool SysopCharacter(uint8_t ch) {
    if (ch == 0 || ch == kFormFeed) return false;
    MakeActive(ChatSide::Sysop);
    if (ch == kEscape) return true;
    SideInput(ChatSide::Sysop, ch);
    return false;
}

// The caller's character; an ESC from the caller is only text.
void CallerCharacter(uint8_t ch) {
    if (ch == kFormFeed) return;
    MakeActive(ChatSide::Caller);
    SideInput(ChatSide::Caller, ch);
}

void DrawSplitScreen() {
    // Most terminals take a form feed for no clear at all, and the chat would be drawn
    // over the door's screen.
    DoorWrite(ClearScreenText());
    DoorGotoXY(1, 11);
    DoorSetColor(14, 0);
    for (int i = 0; i < 80; ++i) DoorWrite("\xCD");
    DoorGotoXY(33, 11);
    DoorWrite("[");
    DoorSetColor(10, 0);
    DoorWrite(" Chat Mode ");
    DoorSetColor(14, 0);
    DoorWrite("]");
    DoorGotoXY(1, 1);
    DoorSetColor(15, 0);
}

}  // namespace

// Blanks the half and redraws its last four rows at its top, in the side's colour.
void ScrollChatHalf(ChatSide side) {
    if (side == ChatSide::None) return;
    const ChatHalf& half = HalfOf(side);
    SaveScreen(1, half.keptFirstRow, 80, half.lastRow, ScrollBuffer);
    DoorGotoXY(1, half.firstRow);
    for (int i = 0; i < 10; ++i) DoorWriteLn("\x1B[K");
    DoorGotoXY(1, half.firstRow);
    DoorSetColor(half.colour, 0);
    // No line ends: after a row's 80th character both screens go on at the next row.
    for (int cell = 0; cell < 4 * 80; ++cell) DoorWrite(Text::Char(ScrollBuffer[cell * 2]));
}

// A full row (line) met another character: the last word moves to the next row as the
// carry, erased here; without a blank in the row the row stays and the carry is the
// character alone. A blank only ends the row.
void SplitChatWrap(const Text& line, Text& carry, uint8_t ch) {
    carry = Text();
    if (ch == kBlank) return;
    int lastBlank = 0;  // 1-based position, 0 for none
    for (int i = 0; i < line.Length(); ++i) {
        if (line[i] == kBlank) lastBlank = i + 1;
    }
    if (lastBlank == 0) {
        DoorWriteLn("");
        carry = Text::Char(ch);
        return;
    }
    for (int i = 0; i < kWrapColumn - lastBlank; ++i) DoorWrite("\b \b");
    carry = line.Sub(lastBlank, line.Length() - lastBlank);
    carry += ch;
}

// Until the sysop's ESC. Each character is read through DoorReadKey, so the status bar
// is redrawn with every one; a local key goes first. A hang-up ends the door as soon as
// it is seen, as in line chat: waiting for a key first would hold the node meanwhile.
void RunSplitChat() {
    DrawSplitScreen();
    SysopRow = 1;
    SysopCol = 1;
    CallerRow = 12;
    CallerCol = 1;
    ActiveSide = ChatSide::None;
    // Not a spin: KeyPressed and the carrier's MSR read are polls, which sleep when idle.
    for (;;) {
        if (SessionInfo.BaudRate != 0 && !ComCarrier()) {
            pc::NoteEnding(pc::Ending::kCarrierLost);
            pc::DosHalt(0);
        }
        if (!pc::KeyPressed() && !(SessionInfo.BaudRate != 0 && ComCharReady())) continue;
        // After a sysop command key DoorReadKey waits for either side; the source keeps
        // a caller's text out of the sysop's half (and a caller's ESC from ending it).
        KeySource source;
        uint8_t ch = DoorReadKeyFrom(&source);
        if (source == KeySource::Remote) {
            CallerCharacter(ch);
        } else if (SysopCharacter(ch)) {
            return;
        }
    }
}
