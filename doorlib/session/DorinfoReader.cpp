// DORINFO1.DEF, the drop file of BBS type RBBS: 12 lines read.
#include "doorlib/session/DropFileFrame.h"
#include "doorlib/session/DropFileReaders.h"
#include "doorlib/session/SessionInfo.h"

// Names and messages of DORINFO1.DEF.
const DropFileNames kDorinfoDefFile = {
    "dorinfo1.def", "dorinfo1.def", "DORINFO1.DEF", "\xFE ERROR reading from file: ", "",
};

// Fills the caller's session from DORINFO1.DEF, or halts.
void ReadDorinfoDef() {
    LineReader& in = OpenDropFile(kDorinfoDefFile);
    SkipLines(in, 3);                                                  // 1-3
    SessionInfo.ComPort = PortFromFourthCharacter(in.ReadLineText());  // 4: "COM1"
    // The rate leads a line such as "2400 BAUD,N,8,1"; the rest is passed over.
    SessionInfo.BaudRate = in.ReadLineNumber();  // 5
    in.SkipLine();                               // 6
    const Text firstName = in.ReadLineText();    // 7
    const Text lastName = in.ReadLineText();     // 8
    SessionInfo.UserName = firstName + " " + lastName;
    SessionInfo.UserAlias = SessionInfo.UserName;
    SessionInfo.UserCity = in.ReadLineText();                  // 9
    SessionInfo.AnsiEnabled = in.ReadLineText() == Text("1");  // 10: graphics
    SessionInfo.SecurityLevel = Low16(in.ReadLineNumber());    // 11
    SessionInfo.MinutesAllowed = Low16(in.ReadLineNumber());   // 12
    CloseDropFile(in, kDorinfoDefFile);
}
