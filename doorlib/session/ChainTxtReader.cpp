// CHAIN.TXT, the drop file of BBS type WWIV: 21 lines read.
#include "doorlib/session/DropFileFrame.h"
#include "doorlib/session/DropFileReaders.h"
#include "doorlib/session/SessionInfo.h"

// Names and messages of CHAIN.TXT.
const DropFileNames kChainTxtFile = {
    "CHAIN.TXT", "CHAIN.TXT", "CHAIN.TXT", "\xFE ERROR reading from file: ", "!",
};

// Fills the caller's session from CHAIN.TXT, or halts.
void ReadChainTxt() {
    LineReader& in = OpenDropFile(kChainTxtFile);
    in.SkipLine();                                             // 1
    SessionInfo.UserAlias = in.ReadLineText();                 // 2
    SessionInfo.UserName = in.ReadLineText();                  // 3
    SkipLines(in, 7);                                          // 4-10
    SessionInfo.SecurityLevel = Low16(in.ReadLineNumber());    // 11
    SkipLines(in, 2);                                          // 12-13
    SessionInfo.AnsiEnabled = in.ReadLineText() == Text("1");  // 14
    in.SkipLine();                                             // 15
    // The BBS counts the time left in seconds, some with a fraction; whole minutes,
    // rounded toward zero.
    SessionInfo.MinutesAllowed = Low16(in.ReadLineNumberTruncated() / 60);  // 16
    SkipLines(in, 3);                                                       // 17-19
    SessionInfo.BaudRate = in.ReadLineNumber();                             // 20
    SessionInfo.ComPort = Low16(in.ReadLineNumber());                       // 21
    CloseDropFile(in, kChainTxtFile);
}
