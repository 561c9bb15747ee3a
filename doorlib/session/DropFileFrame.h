// The frame every text drop-file reader runs in: existence test, open, the format's own
// lines, close, check; with the three messages of each format.
#pragma once

#include <cstdint>

#include "doorlib/session/LineReader.h"
#include "platform/Text.h"

struct DropFileNames {
    const char* existName;        // after DropPath, for the existence test
    const char* openName;         // after DropPath, for opening
    const char* shownName;        // in its messages, after the upper-cased DropPath P
    const char* readErrorPrefix;  // readErrorPrefix P shownName readErrorEnd
    const char* readErrorEnd;
};

// The names and messages of each drop file.
extern const DropFileNames kDoorSysFile;
extern const DropFileNames kDorinfoDefFile;
extern const DropFileNames kCallinfoBbsFile;
extern const DropFileNames kSfdoorsDatFile;
extern const DropFileNames kChainTxtFile;
extern const DropFileNames kTribbsSysFile;
extern const DropFileNames kPcboardSysFile;
extern const DropFileNames kUsersFile;
extern const DropFileNames kDoor32SysFile;

// The file the BBS named for a format (the drop file on the command line, a node's
// DORINFOn.DEF): read in place of the format's own name, and named in its messages. For
// one format per run; an empty name gives the format its own name back.
void NameDropFile(const DropFileNames& format, const Text& name);
// The names a reader uses for a format, after NameDropFile.
Text ExistName(const DropFileNames& format);
Text OpenName(const DropFileNames& format);

// The three ends of a drop file's reading, each with its own message about the file in
// DropPath (P below, upper-cased) and the file's name as the BBS gave it or the format's
// own (NAME).
// The file is not there: "■ ERROR: " P NAME " not found!".
[[noreturn]] void HaltDropFileMissing(const DropFileNames& names);
// The file is there but does not open: "■ ERROR opening file:  " P NAME "!".
[[noreturn]] void HaltDropFileOpenFailed(const DropFileNames& names);
// A read of the file failed: readErrorPrefix P NAME readErrorEnd.
[[noreturn]] void HaltDropFileReadFailed(const DropFileNames& names);

// Tests for the drop file and opens it; halts with the format's message when it is
// missing or cannot be opened.
LineReader& OpenDropFile(const DropFileNames& names);

// Closes the drop file; halts with the format's read-error message when any read failed.
void CloseDropFile(LineReader& file, const DropFileNames& names);

// Passes over count lines.
void SkipLines(LineReader& file, int count);

// A number stored in a 16-bit field keeps its low 16 bits, sign and all.
inline int16_t Low16(int32_t value) {
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(value) & 0xFFFFu));
}

// The port of a "COMn:" line: its fourth character as a digit; anything else (or a line
// too short to have one) is 0, a local session.
int16_t PortFromFourthCharacter(const Text& line);
