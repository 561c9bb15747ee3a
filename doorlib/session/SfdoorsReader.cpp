// SFDOORS.DAT, the drop file of BBS type SF: 24 lines read.
#include "doorlib/session/DropFileFrame.h"
#include "doorlib/session/DropFileReaders.h"
#include "doorlib/session/SessionInfo.h"

// Names and messages of SFDOORS.DAT.
const DropFileNames kSfdoorsDatFile = {
    "sfdoors.dat", "sfdoors.dat", "SFDOORS.DAT", "\xFE ERROR reading from file: ", "!",
};

// Fills the caller's session from SFDOORS.DAT, or halts.
void ReadSfdoorsDat() {
    LineReader& in = OpenDropFile(kSfdoorsDatFile);
    in.SkipLine();                             // 1
    SessionInfo.UserName = in.ReadLineText();  // 2
    SessionInfo.UserAlias = SessionInfo.UserName;
    SkipLines(in, 2);                                                           // 3-4
    SessionInfo.BaudRate = in.ReadLineNumber();                                 // 5
    SessionInfo.ComPort = Low16(in.ReadLineNumber());                           // 6
    SessionInfo.MinutesAllowed = Low16(in.ReadLineNumber());                    // 7
    SkipLines(in, 2);                                                           // 8-9
    SessionInfo.AnsiEnabled = in.ReadLineText() == Text("TRUE");                // 10
    SessionInfo.SecurityLevel = Low16(in.ReadLineNumber());                     // 11
    SkipLines(in, 9);                                                           // 12-20
    if (in.ReadLineText() == Text("TRUE")) SessionInfo.ErrorCorrecting = true;  // 21
    SkipLines(in, 2);                                                           // 22-23
    SessionInfo.NodeNumber = Low16(in.ReadLineNumber());                        // 24
    CloseDropFile(in, kSfdoorsDatFile);
}
