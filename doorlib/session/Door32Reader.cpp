// DOOR32.SYS, the drop file of BBS type DOOR32: all 11 lines of the format that today's
// BBS packages write, with the caller's connection named by a handle.
#include "doorlib/session/DropFileFrame.h"
#include "doorlib/session/DropFileReaders.h"
#include "doorlib/session/PassedLine.h"
#include "doorlib/session/SessionInfo.h"

// Names and messages of DOOR32.SYS.
const DropFileNames kDoor32SysFile = {
    "door32.sys", "door32.sys", "DOOR32.SYS", "\xFE ERROR reading from file: ", "!",
};

namespace {

enum CommType : int32_t { kLocal = 0, kSerial = 1, kTelnet = 2 };

// The emulation codes 1 (ANSI) and up (Avatar, RIP, MaxGfx) all take ANSI sequences.
constexpr int32_t kAnsiEmulation = 1;

// Handle 0 of a serial connection is standard input and output, as door kits on Unix
// take it.
void NoteConnection(int32_t type, int32_t handle) {
    if (type == kTelnet) {
        NotePassedLine(pc::PassedLineKind::kSocket, handle);
    } else if (handle == 0) {
        NotePassedLine(pc::PassedLineKind::kStandardIo, 0);
    } else {
        NotePassedLine(pc::PassedLineKind::kTerminal, handle);
    }
}

}  // namespace

// Fills the caller's session from DOOR32.SYS, or halts.
void ReadDoor32Sys() {
    LineReader& in = OpenDropFile(kDoor32SysFile);
    const int32_t type = in.ReadLineNumber();    // 1: comm type
    const int32_t handle = in.ReadLineNumber();  // 2: comm or socket handle
    const int32_t rate = in.ReadLineNumber();    // 3: baud rate
    const bool remote = type == kSerial || type == kTelnet;
    SessionInfo.ComPort = remote ? 1 : 0;
    // A local session has no rate, whatever the line says.
    SessionInfo.BaudRate = remote ? rate : 0;
    SkipLines(in, 2);                                                 // 4-5
    SessionInfo.UserName = in.ReadLineText();                         // 6: real name
    SessionInfo.UserAlias = in.ReadLineText();                        // 7
    SessionInfo.SecurityLevel = Low16(in.ReadLineNumber());           // 8
    SessionInfo.MinutesAllowed = Low16(in.ReadLineNumber());          // 9: minutes left
    SessionInfo.AnsiEnabled = in.ReadLineNumber() >= kAnsiEmulation;  // 10: emulation
    SessionInfo.NodeNumber = Low16(in.ReadLineNumber());              // 11
    CloseDropFile(in, kDoor32SysFile);
    if (remote) NoteConnection(type, handle);
}
