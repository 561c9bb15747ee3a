// Copies of the text screen in plain buffers, and repainting a saved screen to both
// sides through the dual-channel output.
#include "doorlib/supervision/ScreenSave.h"

#include <cstring>

#include "doorlib/session/SessionInfo.h"
#include "doorlib/terminal/DoorOutput.h"
#include "platform/Bios.h"
#include "platform/PortBus.h"
#include "platform/TextScreen.h"

uint8_t DosScreenBuffer[4000];
uint8_t ChatScreenBuffer[4000];
uint8_t ScrollBuffer[640];

namespace {

constexpr int kRowBytes = 160;
constexpr uint16_t kCgaStatusPort = 0x3DA;
constexpr uint16_t kCgaModePort = 0x3D8;
constexpr uint8_t kVerticalRetrace = 0x08;
constexpr uint8_t kDisplayOff = 0x25;  // 80x25 text, no colour burst, video off, blink

int CellOffset(int column, int row) {
    return (row - 1) * kRowBytes + (column - 1) * 2;
}

// A CGA shows snow when video memory is touched during display: switch the display off
// once for the whole copy, starting at a retrace so the blanking is not seen.
void SnowGuardOn() {
    if (!pc::SnowCheck) return;
    // The retrace bit toggles on every read of the status port: two reads at most.
    while ((pc::PortIn(kCgaStatusPort) & kVerticalRetrace) == 0) {
    }
    pc::PortOut(kCgaModePort, kDisplayOff);
}

void SnowGuardOff() {
    if (!pc::SnowCheck) return;
    pc::PortOut(kCgaModePort, pc::BiosModeControlByte());
}

}  // namespace

// Copies a rectangle of cells (whole-screen coordinates, inclusive) into buffer, rows packed.
void SaveScreen(int16_t left, int16_t top, int16_t right, int16_t bottom, uint8_t* buffer) {
    const uint8_t* video = pc::VideoMemory(SessionInfo.VideoSegment);
    size_t width = static_cast<size_t>(right - left + 1) * 2;
    int source = CellOffset(left, top);
    SnowGuardOn();
    for (int row = top; row <= bottom; ++row) {
        std::memcpy(buffer, video + source, width);
        buffer += width;
        source += kRowBytes;
    }
    SnowGuardOff();
}

// Puts a saved rectangle back into video memory.
void RestoreScreen(int16_t left, int16_t top, int16_t right, int16_t bottom,
                   const uint8_t* buffer) {
    uint8_t* video = pc::VideoMemory(SessionInfo.VideoSegment);
    size_t width = static_cast<size_t>(right - left + 1) * 2;
    int target = CellOffset(left, top);
    SnowGuardOn();
    for (int row = top; row <= bottom; ++row) {
        std::memcpy(video + target, buffer, width);
        buffer += width;
        target += kRowBytes;
    }
    SnowGuardOff();
}

// Sends a saved whole screen to both sides again. Row 23 stops at column 78 so the
// window does not scroll; the blank and backspace then leave column 79 blank under the
// cursor in the given colours.
void RepaintScreen(const uint8_t* buffer, int16_t fg, int16_t bg, int16_t x, int16_t y) {
    DoorSetColor(fg, bg);
    DoorClearScreen();
    uint8_t lastAttr = 0;
    for (int row = 1; row <= 23; ++row) {
        int lastColumn = row == 23 ? 78 : 80;
        for (int column = 1; column <= lastColumn; ++column) {
            uint8_t ch = buffer[CellOffset(column, row)];
            uint8_t attr = buffer[CellOffset(column, row) + 1];
            if (SessionInfo.AnsiEnabled && attr != lastAttr) {
                lastAttr = attr;
                DoorWrite(AnsiColorString(attr));
            }
            DoorWrite(Text::Char(ch));
        }
    }
    DoorSetColor(fg, bg);
    DoorWrite(" \b");
    DoorGotoXY(x, y);
}
