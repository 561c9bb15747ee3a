// The text screen: two segments of video memory and the console that writes into the one
// on display, with its window, cursor and teletype rules.
#include "platform/TextScreen.h"

#include <cstring>

#include "platform/Backends.h"
#include "platform/Idle.h"
#include "platform/Keyboard.h"
#include "platform/PowerOn.h"

namespace pc {

uint8_t CurrentAttr = 7;
bool SnowCheck = false;

namespace {

uint8_t colourMemory[kScreenBytes];
uint8_t monoMemory[kScreenBytes];
uint16_t displaySegment = kColourSegment;

// Window and cursor in whole-screen coordinates, 1-based.
int windowLeft = 1, windowTop = 1, windowRight = kScreenColumns, windowBottom = kScreenRows;
int cursorColumn = 1, cursorRow = 1;
uint16_t cursorShape = 0x0607;

// DOS's buffered line input holds 127 characters and the ENTER.
constexpr int kReadLineMax = 127;

uint8_t* Screen() {
    return VideoMemory(displaySegment);
}

void PutCell(int column, int row, uint8_t ch, uint8_t attr) {
    uint8_t* cell = Screen() + (row - 1) * kScreenColumns * 2 + (column - 1) * 2;
    cell[0] = ch;
    cell[1] = attr;
}

void BlankRow(int row, int from, int to) {
    for (int x = from; x <= to; ++x) PutCell(x, row, ' ', CurrentAttr);
}

// Moves the window's rows up by one; the bottom row comes in blank.
void ScrollWindowUp() {
    uint8_t* mem = Screen();
    int width = (windowRight - windowLeft + 1) * 2;
    for (int row = windowTop; row < windowBottom; ++row) {
        uint8_t* to = mem + (row - 1) * kScreenColumns * 2 + (windowLeft - 1) * 2;
        std::memcpy(to, to + kScreenColumns * 2, static_cast<size_t>(width));
    }
    BlankRow(windowBottom, windowLeft, windowRight);
}

void LineFeed() {
    if (cursorRow < windowBottom) {
        ++cursorRow;
    } else {
        ScrollWindowUp();
    }
}

void Bell() {
    const Backends& b = InstalledBackends();
    if (b.display != nullptr) b.display->Bell();
}

}  // namespace

uint8_t* VideoMemory(uint16_t segment) {
    if (segment == kColourSegment) return colourMemory;
    if (segment == kMonoSegment) return monoMemory;
    return nullptr;
}

uint16_t DisplaySegment() {
    return displaySegment;
}

void ConsoleSetWindow(int left, int top, int right, int bottom) {
    if (left < 1 || top < 1 || right > kScreenColumns || bottom > kScreenRows) return;
    if (left > right || top > bottom) return;
    windowLeft = left;
    windowTop = top;
    windowRight = right;
    windowBottom = bottom;
    cursorColumn = left;
    cursorRow = top;
}

int ConsoleWindowLeft() {
    return windowLeft;
}
int ConsoleWindowTop() {
    return windowTop;
}
int ConsoleWindowRight() {
    return windowRight;
}
int ConsoleWindowBottom() {
    return windowBottom;
}

int ConsoleCursorX() {
    return cursorColumn - windowLeft + 1;
}
int ConsoleCursorY() {
    return cursorRow - windowTop + 1;
}

void ConsoleGotoXY(int x, int y) {
    if (x < 1 || y < 1) return;
    if (x > windowRight - windowLeft + 1 || y > windowBottom - windowTop + 1) return;
    cursorColumn = windowLeft + x - 1;
    cursorRow = windowTop + y - 1;
}

void ConsoleClearWindow() {
    IdleActivity();
    for (int row = windowTop; row <= windowBottom; ++row) BlankRow(row, windowLeft, windowRight);
    cursorColumn = windowLeft;
    cursorRow = windowTop;
}

void ConsoleClearToEndOfLine() {
    IdleActivity();
    BlankRow(cursorRow, cursorColumn, windowRight);
}

namespace {

// A byte the teletype puts in a cell, not one it acts on.
bool Printed(uint8_t ch) {
    return ch != 7 && ch != 8 && ch != 10 && ch != 13;
}

// The teletype's effect of one byte on video memory and the cursor.
void PlaceChar(uint8_t ch) {
    switch (ch) {
        case 7: Bell(); break;
        case 8:
            if (cursorColumn > windowLeft) --cursorColumn;
            break;
        case 13: cursorColumn = windowLeft; break;
        case 10: LineFeed(); break;
        default:
            PutCell(cursorColumn, cursorRow, ch, CurrentAttr);
            if (++cursorColumn > windowRight) {
                cursorColumn = windowLeft;
                LineFeed();
            }
            break;
    }
}

}  // namespace

void ConsoleWriteChar(uint8_t ch) {
    IdleActivity();
    const Backends& b = InstalledBackends();
    if (b.display != nullptr) b.display->Teletype(ch);
    PlaceChar(ch);
}

void ConsoleWriteRun(const uint8_t* chars, size_t count) {
    if (count == 0) return;
    IdleActivity();
    const Backends& b = InstalledBackends();
    if (b.display != nullptr) b.display->TeletypeRun(chars, count);
    for (size_t i = 0; i < count;) {
        if (!Printed(chars[i]) || cursorColumn > windowRight) {
            PlaceChar(chars[i++]);
            continue;
        }
        // What stays on the cursor's row goes into video memory in one stretch.
        uint8_t* cell = Screen() + (cursorRow - 1) * kScreenColumns * 2 + (cursorColumn - 1) * 2;
        while (i < count && cursorColumn <= windowRight && Printed(chars[i])) {
            *cell++ = chars[i++];
            *cell++ = CurrentAttr;
            ++cursorColumn;
        }
        if (cursorColumn > windowRight) {
            cursorColumn = windowLeft;
            LineFeed();
        }
    }
}

void ConsoleWrite(const Text& text) {
    for (int i = 0; i < text.Length(); ++i) ConsoleWriteChar(text[i]);
}

void ConsoleWriteLn(const Text& text) {
    ConsoleWrite(text);
    ConsoleWriteChar(13);
    ConsoleWriteChar(10);
}

bool ConsoleReadLine(Text& line) {
    line = Text();
    for (;;) {
        if (KeyboardAtEnd() && !KeyPressed()) {
            line = Text();
            return false;
        }
        uint8_t key = ReadKey();
        if (key == 0) {
            ReadKey();  // the scan code of an extended key: no editing keys here
            continue;
        }
        switch (key) {
            case 13:
                ConsoleWriteChar(13);
                ConsoleWriteChar(10);
                return true;
            case 8:
                if (!line.Empty()) {
                    line.Truncate(line.Length() - 1);
                    ConsoleWrite("\b \b");
                }
                break;
            case 27:
            case 10: break;
            default:
                if (line.Length() >= kReadLineMax) {
                    Bell();
                } else {
                    line += key;
                    ConsoleWriteChar(key);
                }
                break;
        }
    }
}

uint16_t ConsoleCursorShape() {
    return cursorShape;
}
void ConsoleSetCursorShape(uint16_t shape) {
    cursorShape = shape;
}

int ConsoleAbsoluteCursorColumn() {
    return cursorColumn;
}
int ConsoleAbsoluteCursorRow() {
    return cursorRow;
}

void ResetScreen(uint8_t startupVideoMode) {
    bool mono = startupVideoMode == 7;
    displaySegment = mono ? kMonoSegment : kColourSegment;
    for (int i = 0; i < kScreenBytes; i += 2) {
        colourMemory[i] = monoMemory[i] = ' ';
        colourMemory[i + 1] = monoMemory[i + 1] = 7;
    }
    CurrentAttr = 7;
    windowLeft = 1;
    windowTop = 1;
    windowRight = kScreenColumns;
    windowBottom = kScreenRows;
    cursorColumn = 1;
    cursorRow = 1;
    cursorShape = mono ? 0x0B0C : 0x0607;
}

}  // namespace pc
