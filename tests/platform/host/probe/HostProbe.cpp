// A small program on the host back ends for the host tests: draws a known screen, shows
// every key it reads, and on a command key halts, crashes or runs the shell.
//
//   host_probe [hidecursor]
// Keys: q halts through the exit chain, c crashes, s runs COMSPEC, anything else is shown
// on row 20 as "KEY aa ss" (code and scan code in hex).
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/Dos.h"
#include "platform/Keyboard.h"
#include "platform/TextScreen.h"
#include "platform/host/Host.h"

namespace {

void Put(int column, int row, uint8_t ch, uint8_t attr) {
    uint8_t* video = pc::VideoMemory(pc::DisplaySegment());
    int i = ((row - 1) * pc::kScreenColumns + (column - 1)) * 2;
    video[i] = ch;
    video[i + 1] = attr;
}

void PutText(int column, int row, const char* text, uint8_t attr) {
    for (int i = 0; text[i] != '\0'; ++i) Put(column + i, row, static_cast<uint8_t>(text[i]), attr);
}

// Leaves the cursor where the door's exit handler does: row 24, column 1.
void ExitHandler() {
    PutText(1, 22, "EXIT HANDLER RAN", 0x07);
    pc::ConsoleSetWindow(1, 1, 80, 25);
    pc::ConsoleGotoXY(1, 24);
}

void Show(int row, const std::string& text) {
    PutText(1, row, "                                        ", 0x07);
    PutText(1, row, text.c_str(), 0x07);
}

// A real fault, also in a sanitized build: the null check must not report it first.
__attribute__((no_sanitize("undefined"))) void WriteNowhere() {
    volatile int* nowhere = nullptr;
    *nowhere = 1;
}

}  // namespace

int main(int argc, char** argv) {
    pc::host::Start(argc, argv, pc::host::HostOptions{});
    pc::DosSetExitHandler(ExitHandler);

    // Row 1: a double box corner and line in light green on black.
    Put(1, 1, 0xC9, 0x0A);
    Put(2, 1, 0xCD, 0x0A);
    Put(3, 1, 0xBB, 0x0A);
    // Row 2: blinking yellow on blue.
    PutText(1, 2, "BLINK", 0x9E);
    // Rows 3-10: all 256 glyphs, 32 a row, white on black.
    for (int b = 0; b < 256; ++b) Put(1 + b % 32, 3 + b / 32, static_cast<uint8_t>(b), 0x0F);
    // Row 11: the sixteen foregrounds on black, then the eight backgrounds.
    for (int c = 0; c < 16; ++c) Put(1 + c, 11, 'X', static_cast<uint8_t>(c));
    for (int c = 0; c < 8; ++c) Put(21 + c, 11, 'Y', static_cast<uint8_t>(c << 4 | 0x0F));
    // Bytes a caller might send, as cells: they must show as glyphs, never act.
    PutText(1, 12, "\x1b[2J\x1b]0;x\x07", 0x07);
    // The last cell of the screen.
    Put(80, 25, 'Z', 0x07);
    PutText(1, 13, "READY", 0x07);

    if (argc > 1 && std::strcmp(argv[1], "hidecursor") == 0) pc::ConsoleSetCursorShape(0x2000);
    pc::ConsoleSetWindow(1, 1, 80, 25);
    // Through the teletype, as the door writes its messages (headless: standard error).
    pc::ConsoleGotoXY(1, 14);
    pc::ConsoleWriteLn("TELETYPE \xFE OK");
    pc::ConsoleGotoXY(12, 15);

    for (;;) {
        uint8_t key = pc::ReadKey();
        uint8_t scan = 0;
        if (key == 0) {
            if (pc::KeyboardAtEnd() && !pc::KeyPressed()) {
                Show(21, "KEYBOARD ENDED");
                for (;;) pc::DosDelay(1000);
            }
            scan = pc::ReadKey();
        }
        if (key == 'q') pc::DosHalt(0);
        if (key == 'c') WriteNowhere();
        if (key == 's') {
            bool found = false;
            Text comspec = pc::DosGetEnv("COMSPEC", &found);
            int result = pc::DosExec(comspec, Text(""));
            Show(19, "SHELL RESULT " + std::to_string(result));
            continue;
        }
        char text[32];
        std::snprintf(text, sizeof text, "KEY %02X %02X", key, scan);
        Show(20, text);
    }
}
