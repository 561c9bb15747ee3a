// The sysop's screen on a terminal: video memory drawn with ncursesw, cell by cell, code
// page 437 glyphs as Unicode, the PC's 16 colours and blink. Only cells that changed since
// the last refresh are drawn, and only cells are ever drawn, so nothing a caller or a drop
// file sends reaches the terminal as a control sequence.
//
// curses draws into memory and the bytes go to the terminal with a time limit: a terminal
// that stops reading never holds the door; what it did not take is dropped, and once it
// takes output again it gets the whole screen.
//
// There is no alternate screen: when the door ends, its last screen stays and the shell
// goes on below it. On a terminal other than 80x25 the screen sits at the top-left; what
// does not fit is not shown (a smaller terminal cuts the right and bottom off).
#pragma once

#include <termios.h>

#include <memory>
#include <mutex>
#include <string>

#include "platform/Backends.h"
#include "platform/TextScreen.h"
#include "platform/host/console/BoundedOutput.h"
#include "platform/host/console/TerminalKeys.h"

struct screen;  // ncurses' SCREEN

namespace pc::host {

class ScreenNcurses : public Display {
  public:
    // Opens the terminal device and brings ncurses up on it as a terminal of the type
    // given; nullptr, with *error set, when it is no terminal or its type is unknown or
    // cannot place the cursor. *shortage, when given, is the errno (ENOMEM, EMFILE, ENFILE)
    // when it failed for want of memory or descriptors, else 0.
    static std::unique_ptr<ScreenNcurses> Open(const std::string& device,
                                               const std::string& terminalType, std::string* error,
                                               int* shortage = nullptr);
    ~ScreenNcurses() override;

    void Refresh() override;
    void Bell() override;
    void Suspend() override;
    void Resume() override;
    bool HasKeyboard() override { return true; }

    // Starts reading the sysop's keys from the terminal.
    void StartKeys();
    // The terminal a command interpreter runs on.
    int Fd() const { return fd_; }
    bool IsControllingTerminal() const { return controlling_; }
    // Gives the terminal back for good: last screen kept, cursor below it, original mode.
    void Shutdown();

    // The terminal's mode while the door draws on it, made from the mode it had.
    static termios DrawingMode(const termios& original);

  private:
    ScreenNcurses() = default;
    bool Start(const std::string& device, const std::string& terminalType, std::string* error,
               int* shortage);
    void DrawLocked();
    void PutCell(int row, int column, uint8_t ch, uint8_t attr);
    void SetUpColours();
    void DiscardFirstOutput();
    void CheckResize();
    void UpdateResetBytes();
    void WriteRaw(const std::string& bytes);
    void SizeFromTerminal();
    // What curses wrote since the last call (the memory it writes into is emptied).
    const std::string& TakeSink();
    // Sends what curses wrote to the terminal.
    void SendSink();
    // False while the terminal takes nothing; when it takes output again after a stall,
    // the next draw is of the whole screen.
    bool TerminalTakesOutput();
    std::string CursorTo(int row, int column);
    // To where the door's cursor stands; below a shorter terminal's last row, a new line
    // under it.
    std::string ToDoorCursor();

    std::mutex mutex_;
    int fd_ = -1;
    bool controlling_ = false;
    FILE* file_ = nullptr;  // the terminal, for curses' input side
    FILE* sink_ = nullptr;  // the memory curses writes into
    std::string sinkBytes_;
    std::unique_ptr<BoundedOutput> output_;
    termios drawingMode_{};
    ::screen* screen_ = nullptr;
    termios original_{};
    std::unique_ptr<TerminalKeys> keys_;
    bool suspended_ = false;
    bool shut_ = false;
    bool fullRedraw_ = true;
    int cursorVisible_ = -1;  // -1 unknown
    int cursorRow_ = -1, cursorColumn_ = -1;
    int colours_ = 0;  // 0 none, 8 or 16
    uint8_t shadow_[kScreenBytes] = {};
};

}  // namespace pc::host
