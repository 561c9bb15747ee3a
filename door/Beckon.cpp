// The page-status door: reads the BBS's node status file and shows the caller, in a
// framed box, whether the sysop can be paged for chat; one key and it is back to the BBS.
#include "door/Beckon.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "door/NodeFile.h"
#include "doorlib/Door.h"
#include "doorlib/session/DoorStart.h"
#include "doorlib/session/SessionInfo.h"
#include "platform/Text.h"

namespace {

constexpr int kAvailableOffset = 7;

// Box colours (PC text colours, always on black).
constexpr int16_t kLightBlue = 9;
constexpr int16_t kLightGreen = 10;
constexpr int16_t kLightRed = 12;
constexpr int16_t kYellow = 14;
constexpr int16_t kWhite = 15;

const char* const kDoorTitle = "- SF Beckon -";
const char* const kDoorName = " Beckon ";
const char* const kVersion = "v" BECKON_VERSION;
// Fills the box's inner width of 39 columns.
const char* const kFooter = " Page the Sysop from the BBS main menu ";

const Text kBoxSide = "\xB3";

bool CallerHasAnsi = false;
uint8_t NodeRecord[kNodeRecordSize] = {};
Text SysopStatus;

// The kit's output for the box's code page 437 texts.
void DoorWrite(const Text& s) {
    doorlib::Write(s.View());
}

void DoorWriteLn(const Text& s) {
    doorlib::WriteLine(s.View());
}

void WriteIndent() {
    DoorWrite(Text::Repeat(' ', 18));
}

Text Blanks(int count) {
    return Text::Repeat(' ', count);
}

// A caller without ANSI gets the same box without colour changes.
void BoxColor(int16_t foreground) {
    if (CallerHasAnsi) doorlib::SetColor(foreground, doorlib::kBlack);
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
    DoorWriteLn(Text(std::string_view("Hi " + doorlib::CurrentSession().firstName + ",")));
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

void BeckonMain() {
    DoorStart();
    BeckonSession();
}

// The whole door once it is up: show the sysop's status, wait for a key, halt.
void BeckonSession() {
    doorlib::SetTitle(kDoorTitle);
    // From here the library talks ANSI to everyone; our own colour changes stay for
    // callers that asked for them.
    CallerHasAnsi = doorlib::CurrentSession().ansi;
    SessionInfo.AnsiEnabled = true;

    ReadNodeRecord(NodeRecord);
    SysopStatus = NodeRecord[kAvailableOffset] == 1 ? "Available" : "Not Available";

    doorlib::ClearScreen();
    DrawBox();
    BoxColor(kWhite);
    DoorWrite("< ENTER >");

    doorlib::ReadKey();  // any key from either side will do

    DoorWriteLn("");
    DoorWriteLn("");
    doorlib::ClearScreen();
    doorlib::Exit(0);
}
