// The BBS's node status file, SFNODE.DAT in the current folder: the door reads its first
// record to tell the caller whether the sysop can be paged, and doorinfo reads it to stop
// where the door would.
#pragma once

#include <cstdint>

constexpr int kNodeRecordSize = 512;

// Fills record from the file's first record, the rest zero past a short file's end; or
// writes the door's two-line message on the local console and halts with exit code 0.
void ReadNodeRecord(uint8_t (&record)[kNodeRecordSize]);
