// The shared frame of the text drop-file readers.
#include "doorlib/session/DropFileFrame.h"

#include "doorlib/session/ReadConfig.h"
#include "doorlib/session/SessionInfo.h"
#include "platform/Dos.h"

namespace {
// One drop file is read per run, so one reader serves them all.
LineReader dropFile;

// The format the BBS named a file for, and that file.
const DropFileNames* namedFormat = nullptr;
Text namedFile;

Text ShownName(const DropFileNames& format) {
    return &format == namedFormat ? UpperCase(namedFile) : Text(format.shownName);
}
}  // namespace

void NameDropFile(const DropFileNames& format, const Text& name) {
    namedFormat = name.Empty() ? nullptr : &format;
    namedFile = name;
}

Text ExistName(const DropFileNames& format) {
    return &format == namedFormat ? namedFile : Text(format.existName);
}

Text OpenName(const DropFileNames& format) {
    return &format == namedFormat ? namedFile : Text(format.openName);
}

void HaltDropFileMissing(const DropFileNames& names) {
    WriteSetUpMessage(
        {"\xFE ERROR: ", UpperCase(SessionInfo.DropPath), ShownName(names), " not found!"});
    // The DOS name says little about where a Linux host looked: its log may say more.
    pc::DosNoteNotFound(SessionInfo.DropPath + ExistName(names));
    pc::DosHalt(0);
}

void HaltDropFileOpenFailed(const DropFileNames& names) {
    WriteSetUpMessage(
        {"\xFE ERROR opening file:  ", UpperCase(SessionInfo.DropPath), ShownName(names), "!"});
    // Nor does it say why: the host's log may.
    pc::DosNoteFileFailed(SessionInfo.DropPath + OpenName(names));
    pc::DosHalt(0);
}

void HaltDropFileReadFailed(const DropFileNames& names) {
    HaltWithMessage({names.readErrorPrefix, UpperCase(SessionInfo.DropPath), ShownName(names),
                     names.readErrorEnd});
}

LineReader& OpenDropFile(const DropFileNames& names) {
    // Under one name, the open itself says the file is there; else it is looked for first.
    const Text existName = ExistName(names), openName = OpenName(names);
    if (existName == openName && dropFile.Open(SessionInfo.DropPath + openName)) return dropFile;
    if (!FileExists(SessionInfo.DropPath + ExistName(names))) HaltDropFileMissing(names);
    if (!dropFile.Open(SessionInfo.DropPath + OpenName(names))) HaltDropFileOpenFailed(names);
    return dropFile;
}

void CloseDropFile(LineReader& file, const DropFileNames& names) {
    file.Close();
    if (file.ReadError()) HaltDropFileReadFailed(names);
}

void SkipLines(LineReader& file, int count) {
    for (int i = 0; i < count; ++i) file.SkipLine();
}

int16_t PortFromFourthCharacter(const Text& line) {
    if (line.Length() < 4) return 0;
    uint8_t c = line[3];
    return c >= '0' && c <= '9' ? static_cast<int16_t>(c - '0') : 0;
}
