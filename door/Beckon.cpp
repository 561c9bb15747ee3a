// The page-status door: reads the BBS's node status file and shows the caller, in a
// framed box, whether the sysop can be paged for chat; one key and it is back to the BBS.
#include "door/Beckon.h"

#include <cstdint>

#include "doorlib/session/DoorStart.h"
#include "doorlib/session/SessionInfo.h"
#include "doorlib/supervision/DoorReadKey.h"
#include "doorlib/terminal/DoorOutput.h"
#include "platform/Dos.h"
#include "platform/Ending.h"
#include "platform/Text.h"
#include "platform/TextScreen.h"

namespace {

constexpr int kNodeRecordSize = 512;
constexpr int kAvailableOffset = 7;

// Box colours (PC text colours, always on black).
constexpr int16_t kLightBlue = 9;
constexpr int16_t kLightGreen = 10;
constexpr int16_t kLightRed = 12;
constexpr int16_t kYellow = 14;
constexpr int16_t kWhite = 15;

const char* const kDoorTitle = "- SF Beckon -";
const char* const kNodeFile = "SFNODE.DAT";
const char* const kDoorName = " Beckon ";
const char* const kVersion = "v" BECKON_VERSION;
// Fills the box's inner width of 39 columns.
const char* const kFooter = " Page the Sysop from the BBS main menu ";
const char* const kNeedFileLine = "        : I NEED THIS FILE IN ORDER TO RUN...";

const Text kBoxSide = "\xB3";

bool CallerHasAnsi = false;
uint8_t NodeRecord[kNodeRecordSize] = {};
Text SysopStatus;

void WriteIndent() {
    DoorWrite(Text::Repeat(' ', 18));
}

Text Blanks(int count) {
    return Text::Repeat(' ', count);
}

// A caller without ANSI gets the same box without colour changes.
void BoxColor(int16_t foreground) {
    if (CallerHasAnsi) DoorSetColor(foreground, 0);
}

// Set-up trouble with the node file is the sysop's business: local console only, and the
// host's log, which may also say where on its side the file was looked for and why it
// could not be read.
[[noreturn]] void HaltOnNodeFile(const Text& firstLine, int error) {
    pc::NoteHaltMessage({firstLine});
    pc::NoteHaltMessage({kNeedFileLine});
    pc::ConsoleWriteLn(firstLine);
    pc::ConsoleWriteLn(kNeedFileLine);
    if (error == pc::dos_error::kFileNotFound || error == pc::dos_error::kPathNotFound) {
        pc::DosNoteNotFound(kNodeFile);
    } else {
        pc::DosNoteFileFailed(kNodeFile);
    }
    pc::DosHalt(0);
}

// Fills NodeRecord from the first record of the node file, or halts with a message. The
// door never writes the file, so it asks only to read it: a read-only file (usual when the
// BBS runs as another user) is read as any other, and file watchers see no write. A file
// shorter than a record leaves the rest of the record zero.
void ReadNodeRecord() {
    pc::DosHandle handle = -1;
    int error = pc::DosOpen(kNodeFile, pc::DosOpenMode::kRead, &handle);
    if (error == pc::dos_error::kFileNotFound) {
        HaltOnNodeFile("ERROR 2 : SFNODE.DAT FILE NOT FOUND!", error);
    }
    // Showing "Not Available" for a file nobody could read would tell the caller a wrong
    // status; the sysop is told instead.
    if (error != pc::dos_error::kNone) {
        HaltOnNodeFile("ERROR " + DecimalText(error) + " : SFNODE.DAT CANNOT BE OPENED!", error);
    }
    uint16_t filled = 0;
    while (filled < kNodeRecordSize) {
        uint16_t got = 0;
        error = pc::DosRead(handle, NodeRecord + filled,
                            static_cast<uint16_t>(kNodeRecordSize - filled), &got);
        if (error != pc::dos_error::kNone) {
            pc::DosClose(handle);
            HaltOnNodeFile("ERROR " + DecimalText(error) + " : SFNODE.DAT CANNOT BE READ!", error);
        }
        if (got == 0) break;
        filled = static_cast<uint16_t>(filled + got);
    }
    pc::DosClose(handle);
}

void DrawTopBorder() {
    BoxColor(kLightBlue);
    WriteIndent();
    DoorWrite("\xD5");
    for (int i = 0; i < 24; ++i) DoorWrite("\xCD");
    DoorWrite("[");
    BoxColor(kYellow);
    DoorWrite(Text(kDoorName) + kVersion);
    BoxColor(kLightBlue);
    DoorWrite(" ]");
    DoorWriteLn("\xB8");
}

void DrawEmptyBoxRow() {
    WriteIndent();
    DoorWriteLn(kBoxSide + Blanks(39) + kBoxSide);
}

void DrawStatusRow() {
    WriteIndent();
    DoorWrite(kBoxSide + Blanks(7));
    BoxColor(kWhite);
    DoorWrite("Your Sysop Is ");
    if (SysopStatus == Text("Available")) {
        BoxColor(kLightGreen);
        DoorWrite(SysopStatus);
        BoxColor(kWhite);
        DoorWrite(Blanks(9));
    } else {
        BoxColor(kLightRed);
        DoorWrite(SysopStatus);
        BoxColor(kWhite);
        DoorWrite(Blanks(5));
    }
    BoxColor(kLightBlue);
    DoorWriteLn(kBoxSide);
}

void DrawForChatRow() {
    WriteIndent();
    DoorWrite(kBoxSide + Blanks(15));
    BoxColor(kWhite);
    DoorWrite("For Chat!" + Blanks(15));
    BoxColor(kLightBlue);
    DoorWriteLn(kBoxSide);
}

void DrawFooterRow() {
    WriteIndent();
    DoorWrite(kBoxSide);
    BoxColor(kLightBlue);
    DoorWrite(kFooter);
    BoxColor(kLightBlue);
    DoorWriteLn(kBoxSide);
}

void DrawBottomBorder() {
    WriteIndent();
    DoorWrite("\xD4");
    DoorWrite(Text::Repeat(0xCD, 39));
    DoorWrite("\xBE");
}

// The box from the top of a freshly cleared window: columns 19 to 59, rows 4 to 11.
void DrawBox() {
    for (int i = 0; i < 3; ++i) DoorWriteLn("");
    BoxColor(kYellow);
    WriteIndent();
    DoorWriteLn("Hi " + SessionInfo.FirstName + ",");
    DrawTopBorder();
    DrawEmptyBoxRow();
    DrawStatusRow();
    DrawForChatRow();
    DrawEmptyBoxRow();
    DrawFooterRow();
    DrawBottomBorder();
    for (int i = 0; i < 3; ++i) DoorWriteLn("");
}

}  // namespace

// The whole door: start the library, show the sysop's status, wait for a key, halt.
void BeckonMain() {
    DoorStart();
    SessionInfo.DoorTitle = kDoorTitle;
    // From here the library talks ANSI to everyone; our own colour changes stay for
    // callers that asked for them.
    CallerHasAnsi = SessionInfo.AnsiEnabled;
    SessionInfo.AnsiEnabled = true;

    ReadNodeRecord();
    SysopStatus = NodeRecord[kAvailableOffset] == 1 ? "Available" : "Not Available";

    DoorClearScreen();
    DrawBox();
    BoxColor(kWhite);
    DoorWrite("< ENTER >");

    DoorReadKey();  // any key from either side will do
    pc::NoteEnding(pc::Ending::kKey);

    DoorWriteLn("");
    DoorWriteLn("");
    DoorClearScreen();
    pc::DosHalt(0);
}
