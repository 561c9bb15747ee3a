// SFNODE.DAT's first record, or the door's message why it cannot be had.
#include "door/NodeFile.h"

#include <cstring>

#include "platform/Dos.h"
#include "platform/Ending.h"
#include "platform/Text.h"
#include "platform/TextScreen.h"

namespace {

const char* const kNodeFile = "SFNODE.DAT";
const char* const kNeedFileLine = "        : I NEED THIS FILE IN ORDER TO RUN...";

// Set-up trouble with the node file is the sysop's business: local console only, and the
// host's log, which may also say where on its side the file was looked for and why it
// could not be read.
[[noreturn]] void HaltOnNodeFile(const Text& firstLine, int error) {
    pc::NoteHaltMessage({firstLine});
    pc::NoteHaltMessage({kNeedFileLine});
    pc::ConsoleWriteLn(firstLine);
    pc::ConsoleWriteLn(kNeedFileLine);
    if (error == pc::dos_error::kFileNotFound || error == pc::dos_error::kPathNotFound) {
        pc::DosNoteNotFound(kNodeFile);
    } else {
        pc::DosNoteFileFailed(kNodeFile);
    }
    pc::DosHalt(0);
}

}  // namespace

// The door never writes the file, so it asks only to read it: a read-only file (usual when
// the BBS runs as another user) is read as any other, and file watchers see no write.
void ReadNodeRecord(uint8_t (&record)[kNodeRecordSize]) {
    std::memset(record, 0, sizeof record);
    pc::DosHandle handle = -1;
    int error = pc::DosOpen(kNodeFile, pc::DosOpenMode::kRead, &handle);
    if (error == pc::dos_error::kFileNotFound) {
        HaltOnNodeFile("ERROR 2 : SFNODE.DAT FILE NOT FOUND!", error);
    }
    // Showing "Not Available" for a file nobody could read would tell the caller a wrong
    // status; the sysop is told instead.
    if (error != pc::dos_error::kNone) {
        HaltOnNodeFile("ERROR " + DecimalText(error) + " : SFNODE.DAT CANNOT BE OPENED!", error);
    }
    uint16_t filled = 0;
    while (filled < kNodeRecordSize) {
        uint16_t got = 0;
        error = pc::DosRead(handle, record + filled,
                            static_cast<uint16_t>(kNodeRecordSize - filled), &got);
        if (error != pc::dos_error::kNone) {
            pc::DosClose(handle);
            HaltOnNodeFile("ERROR " + DecimalText(error) + " : SFNODE.DAT CANNOT BE READ!", error);
        }
        if (got == 0) break;
        filled = static_cast<uint16_t>(filled + got);
    }
    pc::DosClose(handle);
}
