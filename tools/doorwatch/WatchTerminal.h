// The watcher's own terminal: taken into raw mode on the alternate screen while attached,
// and given back in its own mode on every way out (detach, the door's end, a signal, a
// crash). Signals come to the main loop through a pipe.
#pragma once

#include <termios.h>

#include <string>

namespace doorwatch {

class WatchTerminal {
  public:
    WatchTerminal() = default;
    ~WatchTerminal();
    WatchTerminal(const WatchTerminal&) = delete;
    WatchTerminal& operator=(const WatchTerminal&) = delete;

    // Takes the terminal on fd (standard input and output); false, with *error, when it
    // is no terminal. Installs the signal handlers.
    bool Open(int fd, std::string* error);
    // Raw mode on the alternate screen; and back to the terminal's own mode and screen.
    void Enter();
    void Leave();
    // Leave, for a while: stopped by SIGTSTP until SIGCONT, then Enter again.
    void Stop();

    int Fd() const { return fd_; }
    const termios& OwnMode() const { return own_; }
    bool Size(int* rows, int* columns) const;
    // Writes all bytes (the terminal is ours: waiting on it slows only doorwatch).
    bool Write(const std::string& bytes) const;

    // The read end of the signal pipe: one byte a signal, the signal's number.
    int SignalFd() const;

  private:
    int fd_ = -1;
    termios own_{};
    bool entered_ = false;
};

}  // namespace doorwatch
