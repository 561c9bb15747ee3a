// Raw mode for a terminal used as a caller's line, and its original mode given back at
// release or, after a crash, by the host's signal handling.
#pragma once

#include <termios.h>

namespace pc::host {

class LineTerminalMode {
  public:
    LineTerminalMode() = default;
    LineTerminalMode(const LineTerminalMode&) = delete;
    LineTerminalMode& operator=(const LineTerminalMode&) = delete;
    ~LineTerminalMode() { Restore(); }

    // Saves fd's mode and puts the terminal in raw 8-bit mode with the receiver on and
    // modem-control hang-ups off (carrier is read through the modem lines instead).
    // False, with errno set, when fd is not a terminal or refuses.
    bool MakeRaw(int fd);
    // Changes the speed and framing of the raw mode in force.
    void SetSpeed(unsigned bitsPerSecond, unsigned char lineControl);
    // Puts the saved mode back (once).
    void Restore();
    bool Active() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
    termios saved_{};
};

// Speed (the nearest rate termios has; 0 leaves it) and framing from a 16550's line
// control byte: word length, stop bits, parity.
void ApplySpeedAndFraming(termios* mode, unsigned bitsPerSecond, unsigned char lineControl);

}  // namespace pc::host
