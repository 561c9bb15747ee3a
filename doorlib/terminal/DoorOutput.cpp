// Output to both sides. The sysop's screen always gets the bytes through the local ANSI
// interpreter, so it shows what an ANSI caller sees; a remote caller gets the same bytes
// unfiltered. Colours travel as ANSI strings built from the PC attribute byte.
#include "doorlib/terminal/DoorOutput.h"

#include "doorlib/serial/ComDriver.h"
#include "doorlib/session/SessionInfo.h"
#include "doorlib/supervision/StatusBar.h"
#include "doorlib/terminal/AnsiInterpret.h"
#include "platform/AnsiColour.h"
#include "platform/TextScreen.h"

namespace {

bool RemoteSession() {
    return SessionInfo.BaudRate != 0;
}

// Only the low 8 bits count, so a background of 8-15 lands in the blink bit.
int16_t AttributeOf(int16_t foreground, int16_t background) {
    return static_cast<int16_t>((background * 16 + foreground) & 0xFF);
}

}  // namespace

// cppcheck-suppress passedByValue
void DoorWrite(Text s) {
    LocalWrite(s);
    if (RemoteSession()) RemoteWrite(s);
}

// cppcheck-suppress passedByValue
void DoorWriteLn(Text s) {
    DoorWrite(s);
    uint8_t lineColour = pc::CurrentAttr;
    DoorSetColor(7, 0);
    LocalWrite("\r\n");
    if (RemoteSession()) RemoteWrite("\r\n");
    DoorSetColor(lineColour & 0x0F, lineColour >> 4);
}

// The caller's copy goes first, as it has the wire to cross: a colour shows on neither
// screen until text follows it.
void DoorSetColor(int16_t foreground, int16_t background) {
    if (!SessionInfo.AnsiEnabled) return;
    Text colour = AnsiColorString(AttributeOf(foreground, background));
    if (RemoteSession()) RemoteWrite(colour);
    LocalWrite(colour);
}

// A BBS terminal homes the cursor on ESC [2J, an ordinary VT100-like one leaves it where
// it was: the home that follows makes both start the new screen at the top left. Only a
// terminal without ANSI gets the form feed, which the others do not take as a clear.
Text ClearScreenText() {
    return SessionInfo.AnsiEnabled ? Text("\x1B[2J\x1B[H") : Text("\f");
}

void DoorClearScreen() {
    DoorWrite(ClearScreenText());
    DrawStatusBar(false);
}

// ANSI takes the row first.
void DoorGotoXY(int16_t x, int16_t y) {
    if (!SessionInfo.AnsiEnabled) return;
    DoorWrite("\x1B[" + DecimalText(y) + ";" + DecimalText(x) + "H");
}

void DoorBeep() {
    if (RemoteSession()) {
        RemoteWrite("\a");
    } else {
        LocalWrite("\a");
    }
}

int16_t DoorForeground() {
    return static_cast<int16_t>(pc::CurrentAttr & 0x0F);
}

int16_t DoorBackground() {
    return static_cast<int16_t>(pc::CurrentAttr >> 4);
}

// Built in place: it is the first thing the answer to a key sends.
Text AnsiColorString(int16_t attribute) {
    uint8_t attr = static_cast<uint8_t>(attribute & 0xFF);
    uint8_t s[16] = {0x1B, '[', '0'};
    size_t n = 3;
    auto add = [&](uint8_t digit) {
        s[n++] = ';';
        s[n++] = digit;
    };
    if (attr & 0x80) add('5');
    if (attr & 0x08) add('1');
    add('3');
    s[n++] = static_cast<uint8_t>('0' + pc::AnsiColourOfPc(attr & 0x07));
    add('4');
    s[n++] = static_cast<uint8_t>('0' + pc::AnsiColourOfPc((attr >> 4) & 0x07));
    s[n++] = 'm';
    return Text(s, n);
}

void LocalWrite(const Text& s) {
    AnsiInterpretRun(s.Data(), static_cast<size_t>(s.Length()));
}

void RemoteWrite(const Text& s) {
    ComSendBytes(s.Data(), s.Length());
}

void LocalSetColor(int16_t foreground, int16_t background) {
    LocalWrite(AnsiColorString(AttributeOf(foreground, background)));
}
