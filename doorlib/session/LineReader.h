// LineReader: reads the configuration file and the text drop files line by line, with
// the DOS line rules (CR, CR LF, and a lone LF end a line; Ctrl-Z ends the data) and a
// sticky read error. Reads go through a small buffer, so a huge file costs no more memory
// than a short one and is read only as far as the caller asks.
#pragma once

#include <cstdint>

#include "platform/Dos.h"
#include "platform/Text.h"

class LineReader {
  public:
    // Opens the file for reading only. Returns false when it cannot be opened.
    bool Open(const Text& name);
    // The rest of the current line, at most 255 characters; the position moves to the
    // start of the next line. Empty at the end of data or once a read has failed.
    Text ReadLineText();
    // Passes over control codes, blanks and blank lines, takes the next word of at most 32
    // characters as a number and moves past the rest of its line. A word that is not a
    // whole signed 32-bit number sets the read error and gives 0.
    int32_t ReadLineNumber();
    // ReadLineNumber that also takes a decimal number with a fraction (digits, a dot and
    // digits, as some BBS packages write their seconds: 15225.00) as its whole part.
    int32_t ReadLineNumberTruncated();
    // Moves to the start of the next line.
    void SkipLine();
    // Closes the file; afterwards ReadError() tells whether any read failed.
    void Close();
    bool ReadError() const { return readError_; }

  private:
    int32_t ReadNumber(bool fractionDropped);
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
