// CALLINFO.BBS, the drop file of BBS type WC: 35 lines read.
#include "doorlib/session/DropFileFrame.h"
#include "doorlib/session/DropFileReaders.h"
#include "doorlib/session/ReadConfig.h"
#include "doorlib/session/SessionInfo.h"

// Names and messages of CALLINFO.BBS.
const DropFileNames kCallinfoBbsFile = {
    "callinfo.bbs", "callinfo.bbs", "CALLINFO.BBS", "\xFE ERROR reading from file: ", "!",
};

namespace {

// The BBS writes a code for the rate, not the rate; unknown codes leave the rate alone.
// Codes 6 and 7 came with faster modems and are what a BBS writes for a telnet caller.
void SetRateFromBaudCode(const Text& line) {
    int32_t code = 0;
    if (!TextToNumber(line, &code)) code = 0;
    switch (code) {
        case 0: SessionInfo.BaudRate = 2400; break;
        case 1: SessionInfo.BaudRate = 300; break;
        case 2: SessionInfo.BaudRate = 1200; break;
        case 3: SessionInfo.BaudRate = 9600; break;
        case 4: SessionInfo.BaudRate = 19200; break;
        case 5: SessionInfo.BaudRate = 0; break;  // local
        case 6: SessionInfo.BaudRate = 38400; break;
        case 7: SessionInfo.BaudRate = 115200; break;
        default: break;
    }
}
}  // namespace

// Fills the caller's session from CALLINFO.BBS, or halts.
void ReadCallinfoBbs() {
    LineReader& in = OpenDropFile(kCallinfoBbsFile);
    SessionInfo.UserName = in.ReadLineText();  // 1
    SessionInfo.UserAlias = SessionInfo.UserName;
    SetRateFromBaudCode(in.ReadLineText());                            // 2
    SessionInfo.UserCity = in.ReadLineText();                          // 3
    SessionInfo.SecurityLevel = Low16(in.ReadLineNumber());            // 4
    SessionInfo.MinutesAllowed = Low16(in.ReadLineNumber());           // 5
    SessionInfo.AnsiEnabled = in.ReadLineText() == Text("COLOR");      // 6
    SkipLines(in, 10);                                                 // 7-16
    SessionInfo.UserPhone = in.ReadLineText();                         // 17
    SkipLines(in, 11);                                                 // 18-28
    SessionInfo.ComPort = PortFromFourthCharacter(in.ReadLineText());  // 29: "COM1"
    SkipLines(in, 3);                                                  // 30-32
    if (in.ReadLineText() != Text("Normal Connection")) {              // 33
        SessionInfo.ErrorCorrecting = true;
    }
    in.SkipLine();                                        // 34
    SessionInfo.NodeNumber = Low16(in.ReadLineNumber());  // 35
    CloseDropFile(in, kCallinfoBbsFile);
}
