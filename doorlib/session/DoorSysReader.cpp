// DOOR.SYS, the drop file of BBS type GAP: 38 lines read of the 52 a BBS may write.
#include "doorlib/session/DropFileFrame.h"
#include "doorlib/session/DropFileReaders.h"
#include "doorlib/session/PassedLine.h"
#include "doorlib/session/ReadConfig.h"
#include "doorlib/session/SessionInfo.h"

// Names and messages of DOOR.SYS.
const DropFileNames kDoorSysFile = {
    "door.sys", "door.sys", "DOOR.SYS", "\xFE ERROR: Could not read from file: ", "",
};

namespace {

// Door kits on Unix read two port lines as the caller's connection itself: "COM0:STDIO",
// standard input and output, and "COM0:SOCKETn", the inherited socket n. Either is a
// session on COM1.
bool NotePortTag(const Text& line) {
    const Text port = UpperCase(line);
    if (port == Text("COM0:STDIO")) {
        NotePassedLine(pc::PassedLineKind::kStandardIo, 0);
        return true;
    }
    const Text socketTag("COM0:SOCKET");
    if (port.Sub(0, socketTag.Length()) != socketTag) return false;
    const Text digits = port.Sub(socketTag.Length(), port.Length());
    int32_t handle = 0;
    if (digits.Empty() || digits[0] < '0' || digits[0] > '9') return false;
    if (!TextToNumber(digits, &handle)) return false;
    NotePassedLine(pc::PassedLineKind::kSocket, handle);
    return true;
}

}  // namespace

// Fills the caller's session from DOOR.SYS, or halts.
void ReadDoorSys() {
    LineReader& in = OpenDropFile(kDoorSysFile);
    const Text portLine = in.ReadLineText();  // 1: "COM1:"
    SessionInfo.ComPort = NotePortTag(portLine) ? 1 : PortFromFourthCharacter(portLine);
    if (SessionInfo.ComPort != 0) {  // 2: connect rate
        SessionInfo.BaudRate = in.ReadLineNumber();
    } else {
        // A local session has no rate, whatever the line says.
        in.SkipLine();
        SessionInfo.BaudRate = 0;
    }
    in.SkipLine();                                                           // 3
    SessionInfo.NodeNumber = Low16(in.ReadLineNumber());                     // 4
    SkipLines(in, 5);                                                        // 5-9
    SessionInfo.UserName = in.ReadLineText();                                // 10
    SessionInfo.UserCity = in.ReadLineText();                                // 11
    SessionInfo.UserPhone = in.ReadLineText();                               // 12
    SkipLines(in, 2);                                                        // 13-14
    SessionInfo.SecurityLevel = Low16(in.ReadLineNumber());                  // 15
    SkipLines(in, 3);                                                        // 16-18
    SessionInfo.MinutesAllowed = Low16(in.ReadLineNumber());                 // 19
    SessionInfo.AnsiEnabled = in.ReadLineText() == Text("GR");               // 20: graphics mode
    SkipLines(in, 15);                                                       // 21-35
    SessionInfo.UserAlias = in.ReadLineText();                               // 36
    in.SkipLine();                                                           // 37
    if (in.ReadLineText() == Text("Y")) SessionInfo.ErrorCorrecting = true;  // 38
    CloseDropFile(in, kDoorSysFile);
}
