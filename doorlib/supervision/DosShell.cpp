// The sysop's DOS shell: the caller is told and stays on line (reception goes on), the
// command interpreter runs on the local console, then the screen is given back to both
// sides.
#include "doorlib/session/SessionInfo.h"
#include "doorlib/supervision/ScreenSave.h"
#include "doorlib/supervision/SysopKey.h"
#include "doorlib/terminal/DoorOutput.h"
#include "platform/Dos.h"
#include "platform/TextScreen.h"

namespace {

// The current drive's directory as a full path: drive letter, colon, backslash, rest.
Text CurrentDirectory(uint8_t drive) {
    Text rest;
    if (pc::DosGetCurrentDir(0, &rest) != pc::dos_error::kNone) rest = Text();
    return Text::Char(static_cast<uint8_t>('A' + drive)) + ":\\" + rest;
}

void RunCommandInterpreter() {
    Text comspec = pc::DosGetEnv("COMSPEC");
    pc::DosSwapVectors();
    // Whether it ran is not looked at: a missing interpreter just returns at once.
    if (!comspec.Empty()) pc::DosExec(comspec, Text());
    pc::DosSwapVectors();
}

}  // namespace

// ALT+D: runs COMSPEC with an empty command line and comes back where it was.
void DosShell() {
    int16_t column = static_cast<int16_t>(pc::ConsoleCursorX());
    int16_t row = static_cast<int16_t>(pc::ConsoleCursorY());
    int16_t fg = DoorForeground();
    int16_t bg = DoorBackground();
    SaveScreen(1, 1, 80, 25, DosScreenBuffer);

    DoorSetColor(14, 0);
    DoorWriteLn("");
    DoorWriteLn("Your sysop has dropped to DOS.....");

    uint8_t drive = pc::DosGetDrive();
    Text directory = CurrentDirectory(drive);

    pc::CurrentAttr = 0x07;
    pc::ConsoleClearWindow();
    pc::ConsoleWriteLn("Type EXIT to return to the door.....");

    RunCommandInterpreter();

    // The shell may have moved anywhere; a directory that cannot be entered again is a
    // run-time failure, reported by its DOS error number as the exit code.
    pc::DosSetDrive(drive);
    int error = pc::DosChangeDir(directory);
    if (error != pc::dos_error::kNone) pc::DosHalt(error);

    RestoreScreen(1, 1, 80, 25, DosScreenBuffer);
    pc::ConsoleGotoXY(column, row);
    RepaintScreen(DosScreenBuffer, fg, bg, column, row);
}
