// The sysop's status bar: who is on, the door, the rate and the minutes on rows 24-25,
// or the sysop key help. Written straight to the console, never sent to the caller.
#include "doorlib/supervision/StatusBar.h"

#include "doorlib/session/SessionInfo.h"
#include "doorlib/supervision/DoorReadKey.h"
#include "platform/Bios.h"
#include "platform/LineCharset.h"
#include "platform/TextScreen.h"

uint16_t SavedCursorShape = 0xFFFF;

namespace {

constexpr uint8_t kBarAttr = 0x70;
constexpr uint16_t kNoShapeYet = 0xFFFF;
constexpr uint16_t kHiddenShape = 0x2000;

// Column 80 is never written: the console wraps there, and on the bar's second row that
// scrolls the bar away. A text that would reach it is cut.
constexpr int kLastColumn = 79;
// The rate stays between "[HOME] For Help" (columns 33-47) and "Time Left" (column 66),
// with a blank on either side.
constexpr int kRateFirstColumn = 49;
constexpr int kRateLastColumn = 64;
// The time fields' three columns hold -99 to 999.
constexpr int16_t kTimeFieldLowest = -99;
constexpr int16_t kTimeFieldHighest = 999;

// One item of a layout: position inside the two-row window, then plain text, no further
// than lastColumn. A position outside the window is ignored, and the text goes where the
// cursor stands.
void Put(int column, int row, const Text& text, int lastColumn = kLastColumn) {
    pc::ConsoleGotoXY(column, row);
    pc::ConsoleWrite(text.Sub(0, lastColumn + 1 - pc::ConsoleCursorX()));
}

// Blanks in front of the number up to three columns; a number too wide for them shows as
// the nearest one that fits.
Text TimeField(int16_t value) {
    if (value > kTimeFieldHighest) value = kTimeFieldHighest;
    if (value < kTimeFieldLowest) value = kTimeFieldLowest;
    Text digits = DecimalText(value);
    return Text::Repeat(' ', 3 - digits.Length()) + digits;
}

// The rate, and the caller's character set where the line translates for a UTF-8 terminal.
Text RateText() {
    if (SessionInfo.BaudRate == 0) return Text("(LOCAL)");
    Text charset(pc::LineCharsetName(SessionInfo.ComPort - 1));
    if (charset.Length() > 0) charset = " " + charset;
    return "(" + DecimalText(SessionInfo.BaudRate) + charset + ")";
}

// Centred on column 55; a long one starts no further left than its field.
int RateColumn(const Text& rate) {
    int column = 55 - rate.Length() / 2;
    return column < kRateFirstColumn ? kRateFirstColumn : column;
}

void DrawNormalLayout() {
    int16_t online = MinutesOnline();
    int16_t left = static_cast<int16_t>(static_cast<uint16_t>(SessionInfo.MinutesAllowed) -
                                        static_cast<uint16_t>(online));
    Text rate = RateText();
    Put(2, 1, SessionInfo.UserName + " ");
    Put(40 - SessionInfo.DoorTitle.Length() / 2, 1, SessionInfo.DoorTitle);
    Put(66, 1, "Time On  : " + TimeField(online));
    Put(2, 2, "Security Level: " + DecimalText(SessionInfo.SecurityLevel));
    Put(33, 2, "[HOME] For Help");
    Put(RateColumn(rate), 2, rate, kRateLastColumn);
    Put(66, 2, "Time Left :" + TimeField(left));
}

void DrawHelpLayout() {
    Put(2, 1, "[F6] Take 5 Minutes");
    Put(30, 1, "[ALT]+[D] Drop To DOS");
    Put(65, 1, "[F9] Quit Door");
    Put(2, 2, "[F7] Give 5 Minutes");
    Put(30, 2, "[F10] Chat Mode");
}

// The shape is taken once, so a shell that changes it cannot make us keep its shape.
void ReadShapeOnce() {
    if (SavedCursorShape != kNoShapeYet) return;
    pc::Registers regs;
    regs.ax = 0x0300;
    regs.bx = 0;
    pc::Intr(0x10, regs);
    SavedCursorShape = regs.cx;
}

void SetShape(uint16_t shape) {
    pc::Registers regs;
    regs.ax = 0x0100;
    regs.cx = shape;
    pc::Intr(0x10, regs);
}

}  // namespace

// Draws the bar in its own window and leaves window, cursor and attribute as they were.
void DrawStatusBar(bool clear) {
    if (!SessionInfo.StatusBarEnabled) return;
    HideCursor();
    int column = pc::ConsoleCursorX();
    int row = pc::ConsoleCursorY();
    uint8_t attr = pc::CurrentAttr;

    pc::ConsoleSetWindow(1, 24, 80, 25);
    pc::CurrentAttr = kBarAttr;
    if (clear) pc::ConsoleClearWindow();
    if (SessionInfo.StatusHelpShown) {
        DrawHelpLayout();
    } else {
        DrawNormalLayout();
    }

    pc::ConsoleSetWindow(1, 1, 80, 23);
    pc::ConsoleGotoXY(column, row);
    pc::CurrentAttr = attr;
    RestoreCursor();
}

// Keeps the cursor from flickering across the bottom rows while the bar is drawn.
void HideCursor() {
    ReadShapeOnce();
    SetShape(kHiddenShape);
}

// Gives the cursor back the shape it had when first read.
void RestoreCursor() {
    ReadShapeOnce();
    SetShape(SavedCursorShape);
}
