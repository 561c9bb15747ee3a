// The caller's character set as the line behind a COM port sends it. A host line may
// translate the door's code page 437 for a UTF-8 terminal, or find out at the start which
// of the two the caller's terminal takes; the door keeps code page 437 either way. On a
// line that translates nothing both calls are free.
#pragma once

namespace pc {

// Has the line behind COMn (portIndex 0-3) find out the caller's character set where it
// is to, before the door's first screen, and waits until it has: at most one round trip
// to the caller's terminal and a short time-out. Only for a caller on line.
void LineFindCharset(int portIndex);

// "" for a line that translates nothing, else the character set it sends ("UTF-8",
// "CP437"), for the sysop's status bar.
const char* LineCharsetName(int portIndex);

}  // namespace pc
