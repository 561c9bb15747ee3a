// TRIBBS.SYS, the drop file of BBS type TRIBBS: 19 lines read.
#include "doorlib/session/DropFileFrame.h"
#include "doorlib/session/DropFileReaders.h"
#include "doorlib/session/SessionInfo.h"

// Names and messages of TRIBBS.SYS.
const DropFileNames kTribbsSysFile = {
    "tribbs.sys", "TRIBBS.SYS", "TRIBBS.SYS", "\xFE ERROR reading from file: ", "!",
};

// Fills the caller's session from TRIBBS.SYS, or halts.
void ReadTribbsSys() {
    LineReader& in = OpenDropFile(kTribbsSysFile);
    in.SkipLine();                                                           // 1
    SessionInfo.UserName = in.ReadLineText();                                // 2
    in.SkipLine();                                                           // 3
    SessionInfo.SecurityLevel = Low16(in.ReadLineNumber());                  // 4
    in.SkipLine();                                                           // 5
    SessionInfo.AnsiEnabled = in.ReadLineText() == Text("Y");                // 6
    SessionInfo.MinutesAllowed = Low16(in.ReadLineNumber());                 // 7
    SkipLines(in, 3);                                                        // 8-10
    SessionInfo.NodeNumber = Low16(in.ReadLineNumber());                     // 11
    SessionInfo.ComPort = Low16(in.ReadLineNumber());                        // 12
    SessionInfo.BaudRate = in.ReadLineNumber();                              // 13
    SkipLines(in, 2);                                                        // 14-15
    if (in.ReadLineText() == Text("Y")) SessionInfo.ErrorCorrecting = true;  // 16
    SkipLines(in, 2);                                                        // 17-18
    SessionInfo.UserAlias = in.ReadLineText();                               // 19
    CloseDropFile(in, kTribbsSysFile);
}
