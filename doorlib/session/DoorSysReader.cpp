// DOOR.SYS, the drop file of BBS type GAP: 38 lines read of the 52 a BBS may write.
#include "doorlib/session/DropFileFrame.h"
#include "doorlib/session/DropFileReaders.h"
#include "doorlib/session/SessionInfo.h"

// Names and messages of DOOR.SYS.
const DropFileNames kDoorSysFile = {
    "door.sys",
    "door.sys",
    "DOOR.SYS not found!",
    "DOOR.SYS!",
    "\xFE ERROR: Could not read from file: ",
    "DOOR.SYS",
};

// Fills the caller's session from DOOR.SYS, or halts.
void ReadDoorSys() {
    LineReader& in = OpenDropFile(kDoorSysFile);
    SessionInfo.ComPort = PortFromFourthCharacter(in.ReadLineText());  // 1: "COM1:"
    if (SessionInfo.ComPort != 0) {                                    // 2: connect rate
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
