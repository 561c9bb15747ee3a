// The configuration file, the command line's local-logon switch and options, and the small
// helpers that every set-up reader shares.
#include "doorlib/session/ReadConfig.h"

#include "doorlib/session/DoorOptions.h"
#include "doorlib/session/DropFileChoice.h"
#include "doorlib/session/DropFileFrame.h"
#include "doorlib/session/DropFileReaders.h"
#include "doorlib/session/LineReader.h"
#include "doorlib/session/PassedLine.h"
#include "doorlib/session/SessionInfo.h"
#include "platform/Dos.h"
#include "platform/Ending.h"
#include "platform/TextScreen.h"

namespace {

constexpr uint8_t kBel = 7;

struct BbsType {
    const char* keyword;
    void (*reader)();
    const DropFileNames* dropFile;
};

// Tested in order against the upper-cased first line; the first match wins.
const BbsType kBbsTypes[] = {
    {"GAP", ReadDoorSys, &kDoorSysFile},        {"PCB", ReadPcboardSys, &kPcboardSysFile},
    {"SF", ReadSfdoorsDat, &kSfdoorsDatFile},   {"RBBS", ReadDorinfoDef, &kDorinfoDefFile},
    {"WC", ReadCallinfoBbs, &kCallinfoBbsFile}, {"TRIBBS", ReadTribbsSys, &kTribbsSysFile},
    {"WWIV", ReadChainTxt, &kChainTxtFile},     {"DOOR32", ReadDoor32Sys, &kDoor32SysFile},
};

LineReader configFile;

}  // namespace

// The one way a set-up error is reported: on the local console only, then the exit chain.
void HaltWithMessage(std::initializer_list<Text> pieces) {
    WriteSetUpMessage(pieces);
    pc::DosHalt(0);
}

void WriteSetUpMessage(std::initializer_list<Text> pieces) {
    pc::NoteHaltMessage(pieces);
    pc::ConsoleWriteChar(kBel);
    pc::ConsoleWriteChar(kBel);
    for (const Text& piece : pieces) pc::ConsoleWrite(piece);
    pc::ConsoleWriteLn(Text());
}

// The drop-file readers' existence test.
bool FileExists(const Text& name) {
    if (name.Empty()) return false;
    // Read access is all the door ever uses: a drop file the BBS left read-only is there.
    pc::DosHandle handle = -1;
    int error = pc::DosOpen(name, pc::DosOpenMode::kRead, &handle);
    if (error == pc::dos_error::kNone) {
        pc::DosClose(handle);
        return true;
    }
    // A file that is there but may not be read is there all the same: its trouble is the
    // open's, with the open's message. A folder under the name is no file.
    uint8_t attributes = 0;
    return error == pc::dos_error::kAccessDenied &&
           pc::DosGetAttributes(name, &attributes) == pc::dos_error::kNone &&
           (attributes & pc::kDosAttributeDirectory) == 0;
}

// For keywords, the "/L" switch and paths shown in messages.
Text UpperCase(Text s) {
    for (int i = 0; i < s.Length(); ++i) {
        if (s[i] >= 'a' && s[i] <= 'z') s[i] = static_cast<uint8_t>(s[i] - 'a' + 'A');
    }
    return s;
}

// For the fixed-width text areas of binary drop files.
void TrimBlanks(Text& s) {
    int start = 0;
    while (start < s.Length() && s[start] == ' ') ++start;
    s.Erase(0, start);
    int end = s.Length();
    while (end > 0 && s[end - 1] == ' ') --end;
    s.Truncate(end);
}

// The sysop starts a session for someone at the local keyboard.
void LocalLogon() {
    pc::ConsoleWriteLn("\xFE Local Logon");
    do {
        pc::ConsoleWrite("\xFE Please enter your name: ");
        if (!pc::ConsoleReadLine(SessionInfo.UserName)) {
            if (pc::ConsoleCursorX() != 1) pc::ConsoleWriteLn(Text());
            HaltWithMessage({"\xFE ERROR: Local logon needs a name from the local keyboard!"});
        }
    } while (SessionInfo.UserName.Empty());
}

// The first step of every session: configuration, then the caller's details.
void ReadConfig() {
    if (pc::DosParamCount() < 1) {
        HaltWithMessage({"\xFE ERROR: Config file name not specified on command line!"});
    }
    const Text configName = pc::DosParamStr(1);
    if (!configFile.Open(configName)) {
        WriteSetUpMessage({"\xFE ERROR: Unable to open file '", configName, "'!"});
        // The host's log may say where it looked, or why a file there did not open.
        uint8_t attributes = 0;
        if (pc::DosGetAttributes(configName, &attributes) == pc::dos_error::kNone) {
            pc::DosNoteFileFailed(configName);
        } else {
            pc::DosNoteNotFound(configName);
        }
        pc::DosHalt(0);
    }
    const Text keyword = UpperCase(configFile.ReadLineText());
    SessionInfo.DropPath = configFile.ReadLineText();
    SessionInfo.ConfigLine3 = configFile.ReadLineText();
    SessionInfo.ConfigLine4 = configFile.ReadLineText();
    SessionInfo.LockedBaud = configFile.ReadLineNumber();
    configFile.Close();
    if (configFile.ReadError()) {
        HaltWithMessage({"\xFE Error in configuration file '", configName, "'!"});
    }

    if (ReadCommandLine().localLogon) {
        LocalLogon();
        return;
    }

    const DoorOptions options = ReadDoorOptions();
    Text dropName;
    if (options.hasDropFile) {
        dropName = TakeDropPathOption(options.dropFile);
    } else if (SessionInfo.DropPath.Last() != '\\' && SessionInfo.DropPath.Last() != '/') {
        // An empty path becomes a lone backslash, the root of the current drive. A Linux
        // BBS writes its node folder with a closing "/", which separates as well.
        SessionInfo.DropPath += '\\';
    }

    // A drop file named on the command line says its type where line 1 says none; so does
    // the one drop file in a folder named there.
    if (keyword.Empty() && options.hasDropFile && dropName.Empty()) {
        dropName = FindDropFileInFolder(options.hasNode ? options.node : 1);
    }
    const Text typeWord =
        keyword.Empty() && !dropName.Empty() ? TypeOfDropFileName(dropName) : keyword;
    const BbsType* type = nullptr;
    for (const BbsType& candidate : kBbsTypes) {
        if (typeWord == Text(candidate.keyword)) {
            type = &candidate;
            break;
        }
    }
    if (type == nullptr) {
        HaltWithMessage({"\xFE Error in configuration--invalid BBS type '", keyword, "'!"});
    }
    if (!dropName.Empty()) {
        NameDropFile(*type->dropFile, dropName);
    } else if (options.hasNode && type->dropFile == &kDorinfoDefFile) {
        NameNodeDorinfo(options.node);
    }
    type->reader();
    if (options.hasNode) SessionInfo.NodeNumber = options.node;
    if (options.hasSocket) NotePassedLine(pc::PassedLineKind::kSocket, options.socket);
    TakeCallerLine();

    if (SessionInfo.LockedBaud != 0) {
        pc::ConsoleWriteLn("\xFE Serial port locked at: " + DecimalText(SessionInfo.LockedBaud));
    }
}
