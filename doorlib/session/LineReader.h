// LineReader: reads the configuration file and the text drop files line by line, with
// the DOS line rules (CR, CR LF, and a lone LF end a line; Ctrl-Z ends the data) and a
// sticky read error.
#pragma once

#include <cstdint>

#include "platform/Dos.h"
#include "platform/Text.h"

class LineReader {
public:
    // Opens the file for reading only. Returns false when it cannot be opened.
    bool Open(const Text& name);
    Text ReadLineText();
    int32_t ReadLineNumber();
    void SkipLine();
    // Closes the file; afterwards ReadError() tells whether any read failed.
    void Close();
    bool ReadError() const { return readError_; }

private:
    int PeekByte();  // -1 at the end of data (physical end, Ctrl-Z, or a read failure)
    void TakeByte();
    bool Fill();

    pc::DosHandle handle_ = -1;
    bool readError_ = false;
    bool atEnd_ = false;
    uint8_t buffer_[512] = {};
    uint16_t bufferLength_ = 0;
    uint16_t bufferPos_ = 0;
};
