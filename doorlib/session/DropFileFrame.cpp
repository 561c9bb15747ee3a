// The shared frame of the text drop-file readers.
#include "doorlib/session/DropFileFrame.h"

#include "doorlib/session/ReadConfig.h"
#include "doorlib/session/SessionInfo.h"

namespace {
// One drop file is read per run, so one reader serves them all.
LineReader dropFile;
}  // namespace

LineReader& OpenDropFile(const DropFileNames& names) {
    const Text shownPath = UpperCase(SessionInfo.DropPath);
    if (!FileExists(SessionInfo.DropPath + names.existName)) {
        HaltWithMessage({"\xFE ERROR: ", shownPath, names.notFound});
    }
    if (!dropFile.Open(SessionInfo.DropPath + names.openName)) {
        HaltWithMessage({"\xFE ERROR opening file:  ", shownPath, names.openError});
    }
    return dropFile;
}

void CloseDropFile(LineReader& file, const DropFileNames& names) {
    file.Close();
    if (file.ReadError()) {
        HaltWithMessage({names.readErrorPrefix, UpperCase(SessionInfo.DropPath), names.readError});
    }
}

void SkipLines(LineReader& file, int count) {
    for (int i = 0; i < count; ++i) file.SkipLine();
}

int16_t PortFromFourthCharacter(const Text& line) {
    if (line.Length() < 4) return 0;
    uint8_t c = line[3];
    return c >= '0' && c <= '9' ? static_cast<int16_t>(c - '0') : 0;
}
